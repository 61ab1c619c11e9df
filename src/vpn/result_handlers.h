#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"
#include "terminal/presentation.h"
#include "util/error.h"
#include "vpn/kind_shapes.h"

namespace vpn {

// Shapes a decoded answer for printing as its kind's shape (kind_shapes.h) says: removes
// members never shown, lifts nested values into display members, shortens listed
// descriptions, splits a listing into rows and names the columns. Rows point into the
// answer, which the handler changes in place. listFlag 1 is a listing, any other value a
// single resource (0 shapes it; another selector shows its columns and changes nothing).
// Its texts are made for `presentation`, which says whether service text is escaped.
class ResultHandler {
 public:
  ResultHandler(const KindShape& shape, int listFlag, terminal::Presentation presentation)
      : shape_(shape), listFlag_(listFlag), presentation_(presentation) {}

  const terminal::Presentation& presentation() const { return presentation_; }

  std::vector<std::string> getHeaders(const std::vector<std::string>& keys) const;
  util::Error hide_fields(json::Value& answer) const;
  util::Result<std::vector<json::Value*>> restructureResult(json::Value& answer) const;
  // The columns, in their order.
  const std::vector<std::string>& sortedFields() const;

  const KindShape& shape() const { return shape_; }
  // The members this view drops from a resource before anything else.
  const std::vector<std::string>& hiddenFields() const;
  bool shortensDescriptions() const { return listFlag_ == 1 && shape_.shortensListedDescriptions; }

 private:
  // Adds the display members of one resource.
  util::Error flatten(json::Value& resource) const;

  const KindShape& shape_;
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
