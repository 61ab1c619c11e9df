/*
 * Keeps one row of texts and functions for each kind of resource, and finds a row by its kind word
 * or its listing word. A row then builds the request target, encodes the body through its function
 * pointer and makes the handler that shapes the answer. The rows are built once and not changed
 * afterwards, so a pointer to one can be kept.
 */
#include "vpn/resource_kinds.h"

#include "net/url.h"
#include "vpn/resource_options.h"
#include "vpn/result_handlers.h"

namespace vpn {

// The name is percent-encoded because it comes from the user: "a&b" gives
// "/ikepolicies?name=a%26b", while a bare "&" would end the value and start another parameter.
std::string ResourceKind::objectPath(const std::string& name) const {
  return std::string(collection) + "?name=" + net::percentEncodeQueryValue(name);
}

// The shape is looked up by the kind word and dereferenced unchecked, so every row's word must
// have a shape. The handler keeps a reference to that shape, not a copy.
std::unique_ptr<ResultHandler> ResourceKind::handler(int listFlag, terminal::Presentation presentation) const {
  return std::make_unique<ResultHandler>(*findShape(word), listFlag, presentation);
}

namespace {

// Serves both the "ike" and the "ipsec" row, whose records have the same fields; only the
// collection they are sent to differs.
std::string policyBody(const ResourceOptions& options, const std::string& name, NameRule rule) {
  return encodePolicy(options.toPolicy(name), rule);
}

std::string gatewayBody(const ResourceOptions& options, const std::string& name, NameRule rule) {
  return encodeGateway(options.toGateway(name), rule);
}

std::string connectionBody(const ResourceOptions& options, const std::string& name, NameRule rule) {
  return encodeConnection(options.toConnection(name), rule);
}

}  // namespace

// A fifth kind is one more row here, plus its record and body encoder (records.h), its
// shape (kind_shapes.cpp), its five commands in the command table (commands.cpp)
// and its messages in the message files. Show, create, update, delete and the handler
// choice find it through this table.
const std::vector<ResourceKind>& resourceKinds() {
  // A local static is built on the first call, and later calls return the same vector. Designated
  // initializers must follow the order in which the struct declares its members.
  static const std::vector<ResourceKind> kinds = {
      {.word = "ike",
       .listingWord = "ikes",
       .collection = "/ikepolicies",
       .listingMember = "ikepolicies",
       .created = "IKE was created.\n",
       .createFailed = "Error on creating ike: {{.Err}}\n",
       .updated = "IKE was updated.\n",
       .updateFailed = "Error on updating ike: {{.ErrCode}}\n",
       .body = policyBody},
      {.word = "ipsec",
       .listingWord = "ipsecs",
       .collection = "/ipsecpolicies",
       .listingMember = "ipsecpolicies",
       .created = "IPSec was created.\n",
       .createFailed = "Error on creating ipsec: {{.Err}}\n",
       .updated = "IPSec was updated.\n",
       .updateFailed = "Error on updating ipsec: {{.ErrCode}}\n",
       .body = policyBody},
      {.word = "connection",
       .listingWord = "connections",
       .collection = "/connections",
       .listingMember = "ipsec_site_connections",
       .created = "Connection was created.\n",
       .createFailed = "Error on creating connection: {{.Err}}\n",
       .updated = "Connection was updated.\n",
       .updateFailed = "Error on updating connection: {{.ErrCode}}\n",
       .body = connectionBody},
      {.word = "gateway",
       .listingWord = "gateways",
       .collection = "/gateways",
       .listingMember = "gateways",
       .created = "Gateway was created.\n",
       .createFailed = "Error on creating gateway: {{.Err}}\n",
       .updated = "Gateway was updated.\n",
       .updateFailed = "Error on updating gateway: {{.ErrCode}}\n",
       .body = gatewayBody},
  };
  return kinds;
}

const ResourceKind* findKind(std::string_view word) {
  for (const auto& kind : resourceKinds()) {
    // The string_view comparison is by content, exact and case-sensitive, so "ikes" or "IKE" does
    // not find the row "ike".
    if (word == kind.word) return &kind;
  }
  return nullptr;
}

const ResourceKind* findListing(std::string_view listingWord) {
  for (const auto& kind : resourceKinds()) {
    if (listingWord == kind.listingWord) return &kind;
  }
  return nullptr;
}

std::unique_ptr<ResultHandler> getObjectHandler(int listFlag, const std::string& kind,
                                                terminal::Presentation presentation) {
  // The pointer goes into the static table, so nothing has to be released here.
  const ResourceKind* row = findKind(kind);
  return row ? row->handler(listFlag, presentation) : nullptr;
}

}  // namespace vpn
