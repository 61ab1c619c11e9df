/*
 * Turns a service answer into table rows, titles and cell texts. A handler first removes hidden
 * members, then restructureResult lifts nested values into columns and returns pointers to the
 * rows, and the cells are read by the keys of sortedFields. A listing is walked member by member;
 * a single resource can instead be decoded sparingly by decodeForView and read by viewCell. The
 * steps change the answer in place, so it must outlive the rows.
 */
#include "vpn/result_handlers.h"

#include <algorithm>
#include <cstdint>

#include "i18n/catalogue.h"
#include "json/display_text.h"
#include "json/members.h"
#include "util/strings.h"
#include "util/words.h"

namespace vpn {

util::Error notHandled(const std::string& resource, const terminal::Presentation& presentation) {
  // A listing member's key comes from the service.
  return util::Error(i18n::T("{{.Resource}} is of a type I don't know how to handle.",
                             {{"Resource", presentation.serviceText(resource)}}));
}

namespace {

// Visits every resource of a listing answer: each member must hold an array of objects.
template <typename F>
util::Error walkListing(json::Value& answer, const terminal::Presentation& presentation, F visit) {
  // The walk stops at the first error, and resources visited before it keep their changes. An
  // empty array is valid and adds nothing, while a null member is refused like any other value
  // that is no array.
  if (!answer.is_object()) return notHandled("", presentation);
  for (auto member = answer.begin(); member != answer.end(); ++member) {
    if (!member->is_array()) return notHandled(member.key(), presentation);
    for (auto& resource : *member) {
      if (!resource.is_object()) return notHandled(member.key(), presentation);
      if (util::Error err = visit(resource)) return err;
    }
  }
  return {};
}

}  // namespace

// The result is also the catalogue name that getHeaders translates, so another capitalization
// would miss its translation. Digits belong to a word: "peer_id2x" becomes "Peer Id2x".
std::string titleForKey(const std::string& key) {
  std::string title = util::replaceAll(key, "_", " ");
  bool wordStart = true;
  for (char& c : title) {
    bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    wordStart = !wordChar;
  }
  return title;
}

// The limit is 15 characters plus the three dots, so cutting a plain text of 18 bytes would gain
// nothing; one of 19 becomes 18.
void appendCutText(std::string& out, std::string_view text) {
  if (text.size() <= 18) {
    out += text;
    return;
  }
  // Mostly the first 15 bytes are plain ASCII, and so 15 characters.
  if (((util::load64(text.data()) | util::load64(text.data() + 7)) & 0x8080808080808080ULL) == 0) {
    // The two loads cover bytes 0 to 7 and 7 to 14, exactly the 15 that are kept; more than 18
    // bytes are present here, so both stay inside the text.
    out.append(text.data(), 15).append("...");
    return;
  }
  // The first 15 characters, padded on the left to 15 when there are fewer.
  size_t i = 0;
  size_t count = 0;
  // The size test above counts bytes, this loop characters, so the text can end first. Ten
  // two-byte characters make 20 bytes: the loop stops at count 10, and five blanks, the whole text
  // and the dots are written.
  while (i < text.size() && count < 15) {
    util::decodeUtf8(text, i);
    ++count;
  }
  out.append(15 - count, ' ');
  out.append(text.substr(0, i));
  out += "...";
}

std::string cutLongString(const json::Value& value) {
  std::string text = json::displayText(value);
  if (text.size() <= 18) return text;
  std::string cut;
  appendCutText(cut, text);
  return cut;
}

// Titles come out in the order of the keys, so they line up with cells read by the same keys.
std::vector<std::string> ResultHandler::getHeaders(const std::vector<std::string>& keys) const {
  std::vector<std::string> titles;
  titles.reserve(keys.size());
  for (const auto& key : keys) titles.push_back(i18n::T(titleForKey(key)));
  return titles;
}

const std::vector<std::string>& ResultHandler::sortedFields() const {
  return listFlag_ == 1 ? shape_.listColumns : shape_.viewColumns;
}

const std::vector<std::string>& ResultHandler::hiddenFields() const {
  return listFlag_ == 1 ? shape_.listHidden : shape_.viewHidden;
}

// Has to run before restructureResult: afterwards it would also remove a lifted column that bears
// a hidden name. A single answer that is no object passes unchanged, but a listing of that form is
// an error.
util::Error ResultHandler::hide_fields(json::Value& answer) const {
  if (listFlag_ == 0) {
    if (!answer.is_object()) return {};
    for (const auto& key : hiddenFields()) answer.erase(key);
    return {};
  }
  if (listFlag_ == 1) {
    return walkListing(answer, presentation_, [this](json::Value& resource) {
      for (const auto& key : hiddenFields()) resource.erase(key);
      return util::Error();
    });
  }
  return {};
}

util::Error ResultHandler::flatten(json::Value& resource) const {
  for (const LiftSource& source : shape_.sources) {
    // A missing or null source adds no columns; their cells then read as empty unless the answer
    // itself has members of those names.
    auto it = resource.find(source.member);
    if (it == resource.end() || it->is_null()) continue;
    if (!it->is_object()) {
      if (source.refusesOtherShapes) return notHandled(source.member, presentation_);
      continue;
    }
    // Every lift reads the object as the answer gave it, before any member is set or dropped.
    std::vector<json::Value> lifted;
    lifted.reserve(source.lifts.size());
    for (const Lift& lift : source.lifts) {
      auto inner = it->find(lift.inner);
      bool empty = inner == it->end() || inner->is_null();
      if (lift.asText) {
        // With asText, a missing or null inner value becomes the lift's ifEmpty text; without it
        // the column is set to null, which prints as an empty cell.
        lifted.emplace_back(empty ? lift.ifEmpty : json::displayText(*inner));
      } else {
        lifted.emplace_back(empty ? json::Value(nullptr) : *inner);
      }
    }
    // Dropping must come before the columns are set: a column with the source's own name replaces
    // the object that `it` refers to.
    for (const auto& key : source.dropped) it->erase(key);
    for (size_t i = 0; i < lifted.size(); ++i) resource[source.lifts[i].column] = std::move(lifted[i]);
  }
  if (shortensDescriptions()) {
    // Looked up after the lifts, so a description set by one of them is shortened too.
    auto it = resource.find("description");
    if (it != resource.end() && !it->is_null()) *it = cutLongString(*it);
  }
  return {};
}

std::string cellText(const json::Value& row, const std::string& key, const terminal::Presentation& presentation) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::string();
  return presentation.serviceText(json::displayText(*it));
}

// The pointers stay valid because flattening changes members inside a resource and never resizes
// the array around it. On an error no rows are returned, though the answer may be partly changed.
// A selector other than 0 or 1 gives no rows and no error.
util::Result<std::vector<json::Value*>> ResultHandler::restructureResult(json::Value& answer) const {
  std::vector<json::Value*> rows;
  if (listFlag_ == 0) {
    if (util::Error err = flatten(answer)) return {{}, err};
    rows.push_back(&answer);
    return {rows, {}};
  }
  if (listFlag_ != 1) return {rows, {}};
  util::Error err = walkListing(answer, presentation_, [this, &rows](json::Value& resource) {
    if (util::Error e = flatten(resource)) return e;
    rows.push_back(&resource);
    return util::Error();
  });
  if (err) return {{}, err};
  return {rows, {}};
}

// The kept values are views into `body`, which must outlive `out`. On an error `out` is left as it
// was. Without a handler the body is still checked, but no member is kept.
util::Error decodeForView(std::string_view body, const ResultHandler* handler, ViewAnswer& out) {
  static const std::vector<std::string> none;
  const std::vector<std::string>& shown = handler ? handler->sortedFields() : none;
  auto among = [](const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  auto isSource = [handler](std::string_view key) {
    if (!handler) return false;
    const auto& sources = handler->shape().sources;
    return std::any_of(sources.begin(), sources.end(), [key](const LiftSource& s) { return s.member == key; });
  };
  ViewAnswer kept;
  kept.tree = json::Value::object();
  std::string_view top;
  util::Error err = json::forEachMember(body, top, [&](std::string_view key, std::string_view value) {
    // A later member of the same name replaces the earlier one, as in a decoded object.
    if (isSource(key)) {
      // The document was checked up to here, the value included: it decodes.
      (void)json::decode(value, kept.tree[std::string(key)]);
    } else if (among(shown, key)) {
      json::Value& slot = kept.tree[std::string(key)];
      // A null that follows an earlier value of the same key leaves that value in `shown`;
      // viewCell tests the tree first, so the cell is still empty.
      if (value == "null") {
        slot = nullptr;
      } else {
        // Decoded JSON never yields a binary value, so this type marks the slot as a placeholder
        // and cannot be confused with a decoded or lifted value.
        slot = json::Value::binary({});
        kept.shown.insert_or_assign(std::string(key), value);
      }
    }
  });
  if (err) return err;
  // An answer that is valid JSON but no object resets the tree from an empty object to null.
  if (top.front() != '{') kept = ViewAnswer();
  out = std::move(kept);
  return {};
}

// The result may point into `scratch`, so it holds only until the next call with the same buffer.
std::string_view viewCell(const json::Value& row, const std::string& key, const ViewAnswer& answer,
                          std::string& scratch, const terminal::Presentation& presentation) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return {};
  auto shown = answer.shown.find(key);
  // A lift may have overwritten a placeholder while the old text is still in `shown`. The tree
  // decides: anything but a binary value is printed from the tree.
  if (!it->is_binary() || shown == answer.shown.end()) {
    scratch = cellText(row, key, presentation);
    return scratch;
  }
  std::string_view value = shown->second;
  // A plain string needs no copy, only its quotes taken off: the six bytes "sha1" with quotes give
  // the four between them. When service text is escaped, the longer way below is needed.
  if (!presentation.escapeServiceText && json::isPlainString(value)) return value.substr(1, value.size() - 2);
  scratch.clear();
  json::appendDisplayTextOfJson(scratch, value);
  scratch = presentation.serviceText(std::move(scratch));
  return scratch;
}

}  // namespace vpn
