#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/presentation.h"
#include "vpn/records.h"

namespace vpn {

class ResultHandler;
struct ResourceOptions;

// Everything the actions, the request exchange and the result handlers know of one kind of
// resource. The texts are catalogue names, translated where they are printed.
struct ResourceKind {
  const char* word;         // "ike": the kind word of its commands, and the kind the exchange is told
  const char* listingWord;  // "ikes": the command that lists the kind
  const char* collection;   // "/ikepolicies": the collection below the service's base
  // The member of a listing answer that holds the resources ("ikepolicies"). A listing is
  // shown from every member of the answer whatever its key, so this names what the service
  // sends rather than what is read; a single resource is the whole answer, in no member.
  const char* listingMember;

  // After the success mark, or as the failure with the status code ({{.Err}} on creating,
  // {{.ErrCode}} on updating).
  const char* created;
  const char* createFailed;
  const char* updated;
  const char* updateFailed;

  // The request body from the options of create and update: the kind's record filled from
  // them, under `name`, and encoded (a create always sends "name", an update only when set).
  std::string (*body)(const ResourceOptions& options, const std::string& name, NameRule rule);

  // The target of one resource: the collection with the name as the "name" query value.
  std::string objectPath(const std::string& name) const;
  // The handler that shapes an answer for the table as the kind's shape (kind_shapes.cpp)
  // says: listFlag 0 for one resource, 1 for a listing; its texts made for `presentation`.
  std::unique_ptr<ResultHandler> handler(int listFlag, terminal::Presentation presentation) const;
};

// Every kind, in the order of the command table.
const std::vector<ResourceKind>& resourceKinds();

// The kind of a kind word ("ike"), or nullptr for any other text (a listing word included).
const ResourceKind* findKind(std::string_view word);
// The kind of a listing command ("ikes"), or nullptr for any other text.
const ResourceKind* findListing(std::string_view listingWord);

// The handler of the kind named by its word ("ike", "ipsec", "connection", "gateway"), made
// for `listFlag`; nullptr for any other word. The exchange takes the handler from the row
// it holds; this is for callers that have only the word.
std::unique_ptr<ResultHandler> getObjectHandler(int listFlag, const std::string& kind,
                                                terminal::Presentation presentation);

}  // namespace vpn
