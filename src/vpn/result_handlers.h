#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"
#include "terminal/presentation.h"
#include "util/error.h"

namespace vpn {

// Shapes a decoded answer for printing: removes members never shown, flattens nested
// values into display members, shortens listed descriptions, splits a listing into rows
// and names the columns. Rows point into the answer, which the handler changes in place.
// Its texts are made for `presentation`, which says whether service text is escaped.
class ResultHandler {
 public:
  ResultHandler(int listFlag, terminal::Presentation presentation) : listFlag_(listFlag), presentation_(presentation) {}
  virtual ~ResultHandler() = default;

  const terminal::Presentation& presentation() const { return presentation_; }

  std::vector<std::string> getHeaders(const std::vector<std::string>& keys) const;
  virtual util::Error hide_fields(json::Value& answer) const;
  virtual util::Result<std::vector<json::Value*>> restructureResult(json::Value& answer) const;
  virtual std::vector<std::string> sortedFields() const = 0;

  // What flattening does to a listed resource, told as data so that a listing can be
  // shaped while it is read, without a tree of each resource: a column filled from a
  // member of a nested object. A resource whose `source` is missing or null keeps its own
  // `column` member; one whose `source` is an object gets the text of the object's
  // `inner` member in `column` (`ifEmpty` when that is missing or null); one whose
  // `source` is anything else cannot be shown (notHandled(source)). flatten() does the
  // same on a tree; the listing tests hold the two to each other.
  struct Lift {
    std::string source;
    std::string inner;
    std::string column;
    std::string ifEmpty;
  };
  virtual std::vector<Lift> listedLifts() const = 0;
  // The members a listing drops from each resource before anything else.
  const std::vector<std::string>& hiddenInListing() const { return hiddenList(); }
  virtual bool shortensDescriptions() const { return true; }
  // The members of a single resource that flattening reads: with the shown fields, all
  // that its view depends on, so that the other members need not be decoded.
  virtual std::vector<std::string> flattenSources() const = 0;

 protected:
  virtual const std::vector<std::string>& hiddenSingle() const = 0;
  virtual const std::vector<std::string>& hiddenList() const = 0;
  // Adds the display members of one resource.
  virtual util::Error flatten(json::Value& resource) const = 0;

  void hideListed(json::Value& resource) const;
  util::Error flattenListed(json::Value& resource) const;

  int listFlag_;
  terminal::Presentation presentation_;
};

// The answer of a single resource, decoded for its view by decodeForView: the whole
// document is checked as json::decode checks it, but of an object only the members that
// the view reads are kept, since every other one would be dropped unseen. What
// flattening reads is decoded into `tree`; a shown member stands there as a placeholder,
// its value kept as its JSON text, a part of the body, and made into text only for its
// cell (viewCell). A large answer then costs about its shown text instead of a tree of
// all of it, which is many times its size.
struct ViewAnswer {
  json::Value tree;  // null when the answer is no object
  std::map<std::string, std::string_view, std::less<>> shown;
};
util::Error decodeForView(std::string_view body, const ResultHandler* handler, ViewAnswer& out);
// The text of `key`'s cell in a view of `row` (the tree of `answer` once hidden and
// flattened), as cellText gives it: a part of the body, or of `scratch`.
std::string_view viewCell(const json::Value& row, const std::string& key, const ViewAnswer& answer,
                          std::string& scratch, const terminal::Presentation& presentation);

// The handlers of the four kinds, which the kind table names.
std::unique_ptr<ResultHandler> makeIkeHandler(int listFlag, terminal::Presentation presentation);
std::unique_ptr<ResultHandler> makeIpsecHandler(int listFlag, terminal::Presentation presentation);
std::unique_ptr<ResultHandler> makeConnectionHandler(int listFlag, terminal::Presentation presentation);
std::unique_ptr<ResultHandler> makeGatewayHandler(int listFlag, terminal::Presentation presentation);

// The error for an answer member of a shape no handler knows ("lifetime", a listing member);
// the member's key is service text.
util::Error notHandled(const std::string& resource, const terminal::Presentation& presentation);

// The text of one table cell: empty for a missing or null member. It is service text, so on
// a terminal its control characters are made visible (Presentation::serviceText).
std::string cellText(const json::Value& row, const std::string& key, const terminal::Presentation& presentation);

// The title of a member key before translation: "_" becomes a blank and every word
// starts with a capital ("lifetime(sec)" → "Lifetime(Sec)").
std::string titleForKey(const std::string& key);
// A listed text of more than 18 bytes becomes its first 15 characters and "...".
std::string cutLongString(const json::Value& value);
// The same for a text, appended to `out`.
void appendCutText(std::string& out, std::string_view text);
// How far appendCutText reads into a text (fifteen characters of up to four bytes): a
// longer text cut anywhere after that is shortened the same.
inline constexpr size_t kCutTextReads = 60;

}  // namespace vpn
