#include "vpn/listing_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "json/display_text.h"
#include "terminal/control_chars.h"
#include "util/words.h"

namespace vpn {

ListingRows::ListingRows(const ResultHandler& handler) : presentation_(handler.presentation()) {
  // A listing drops the hidden members before it flattens, so a hidden member is never
  // shown and a hidden source fills nothing.
  const std::vector<std::string>& hidden = handler.hiddenFields();
  auto isHidden = [&hidden](const std::string& key) {
    return std::find(hidden.begin(), hidden.end(), key) != hidden.end();
  };
  std::vector<const std::string*> liftColumns;
  for (const LiftSource& source : handler.shape().sources) {
    if (isHidden(source.member)) continue;
    int slot = addName(source.member, kSkip);
    if (std::find(sourceSlots_.begin(), sourceSlots_.end(), slot) == sourceSlots_.end()) sourceSlots_.push_back(slot);
    if (source.refusesOtherShapes) refusingSlots_.push_back(slot);
    for (const Lift& lift : source.lifts) {
      // A missing or null member lifted as it is leaves its column empty.
      lifts_.push_back({slot, addName(lift.inner, slot), lift.asText ? lift.ifEmpty : std::string()});
      liftColumns.push_back(&lift.column);
    }
  }
  for (const auto& key : handler.sortedFields()) {
    Column column;
    column.slot = isHidden(key) ? kSkip : addName(key, kSkip);
    column.cut = handler.shortensDescriptions() && key == "description";
    // Flattening fills the column after the member of that name was read: the last lift wins.
    for (size_t i = 0; i < liftColumns.size(); ++i) {
      if (*liftColumns[i] == key) column.lift = static_cast<int>(i);
    }
    columns_.push_back(column);
  }
  // The slot nothing fills, and the lift that never lifts.
  const auto nothing = static_cast<int>(names_.size());
  const size_t noLift = lifts_.size();
  lifts_.push_back({nothing, nothing, std::string()});
  for (Column& column : columns_) {
    column.shownSlot = static_cast<size_t>(column.slot == kSkip ? nothing : column.slot);
    column.rowLift = column.lift < 0 ? noLift : static_cast<size_t>(column.lift);
  }
  // Room past a shortened description, so that it is a padded cell.
  cut_.reserve(kCutTextReads + 64);
  slots_.resize(names_.size() + 1);
  kinds_.assign(names_.size() + 1, Kind::Missing);
  innerSlots_.resize(names_.size() + 1);
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i].within != kSkip) innerSlots_[static_cast<size_t>(names_[i].within)].push_back(static_cast<int>(i));
  }
  // A text in a shortened column is only read as far as the shortening reads; a text that
  // is only a lift's source is never shown.
  textUsed_.assign(names_.size() + 1, 0);
  columnsOf_.assign(names_.size() + 1, 0);
  for (const Column& column : columns_) {
    for (int slot : {column.slot, column.lift < 0 ? kSkip : lifts_[static_cast<size_t>(column.lift)].inner}) {
      if (slot == kSkip) continue;
      size_t& used = textUsed_[static_cast<size_t>(slot)];
      used = std::max(used, column.cut ? kCutTextReads : std::string_view::npos);
      ++columnsOf_[static_cast<size_t>(slot)];
    }
  }
}

// A padded text of the answer becomes a cell without a test of its length.
static_assert(json::ListingReader::kReadablePast >= terminal::RowStore::kReadPast);

namespace {

using util::load32;
using util::load64;

// Up to sixteen bytes of a member name as one number: names of equal length mostly differ
// in them, so one comparison tells most apart, and for a name of up to eight bytes (or,
// with tailOf, sixteen) it tells whether two names are equal. Names are only compared
// with names of their own length, so the loads may overlap.
std::uint64_t headOf(std::string_view key) {
  const char* p = key.data();
  if (key.size() >= 8) return load64(p);
  if (key.size() >= 4) return load32(p) | (std::uint64_t{load32(p + key.size() - 4)} << 32);
  std::uint64_t head = 0;
  for (size_t i = 0; i < key.size(); ++i) head = (head << 8) | static_cast<unsigned char>(key[i]);
  return head;
}

// The last eight bytes of a name longer than eight bytes.
std::uint64_t tailOf(std::string_view key) { return key.size() > 8 ? load64(key.data() + key.size() - 8) : 0; }

// Whether a text made in one of the rows' own buffers can be read as a padded cell: its
// buffer holds the bytes past its end (what an earlier text left, masked off when read).
bool readablePast(const std::string& text) { return text.capacity() - text.size() >= terminal::RowStore::kReadPast; }

}  // namespace

int ListingRows::addName(const std::string& key, int within) {
  int slot = slotOf(key, within);
  if (slot != kSkip) return slot;
  slot = static_cast<int>(names_.size());
  names_.push_back({key, within, headOf(key), tailOf(key)});
  if (key.size() >= byLength_.size()) byLength_.resize(key.size() + 1);
  byLength_[key.size()].push_back(slot);
  return slot;
}

int ListingRows::slotOf(std::string_view key, int within) const {
  if (key.size() >= byLength_.size()) return kSkip;
  const std::vector<int>& candidates = byLength_[key.size()];
  if (candidates.empty()) return kSkip;
  const std::uint64_t head = headOf(key);
  const std::uint64_t tail = tailOf(key);
  for (int slot : candidates) {
    const Name& name = names_[static_cast<size_t>(slot)];
    if (name.head == head && name.tail == tail && name.within == within &&
        (key.size() <= 16 || std::memcmp(name.key.data() + 8, key.data() + 8, key.size() - 16) == 0)) {
      return slot;
    }
  }
  return kSkip;
}

bool ListingRows::opens(int slot) const {
  return std::find(sourceSlots_.begin(), sourceSlots_.end(), slot) != sourceSlots_.end();
}

void ListingRows::beginMember(const std::string& key, bool isList) {
  members_.push_back({keys_.size(), rows_.mark(), 0, kSkip, !isList});
  keys_ += key;
}

void ListingRows::beginElement() {
  std::fill(kinds_.begin(), kinds_.end(), Kind::Missing);
  texts_.clear();
  // A resource read again from its start (see json::ListingStream) comes with its texts again.
  if (ownTexts_) dropOwnTexts();
}

void ListingRows::dropOwnTexts() {
  for (Slot& slot : slots_) {
    std::string().swap(slot.own);
    slot.owned = false;
  }
  ownTexts_ = false;
}

void ListingRows::otherElement() { members_.back().wrongShape = true; }

void ListingRows::beginObject(int slot) {
  // A repeated member replaces the whole earlier object, inner members included.
  kinds_[static_cast<size_t>(slot)] = Kind::Object;
  for (int inner : innerSlots_[static_cast<size_t>(slot)]) kinds_[static_cast<size_t>(inner)] = Kind::Missing;
}

void ListingRows::text(int slot, std::string_view text) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  kinds_[static_cast<size_t>(slot)] = Kind::Text;
  s.begin = texts_.size();
  texts_ += text;
  s.end = texts_.size();
  s.inDocument = {};
  s.owned = false;
}

void ListingRows::decodedText(int slot, std::string& text) {
  // A long text is taken as it was decoded, and becomes its cell without a copy.
  if (text.size() < terminal::RowStore::kKeptApart) {
    this->text(slot, text);
    return;
  }
  Slot& s = slots_[static_cast<size_t>(slot)];
  kinds_[static_cast<size_t>(slot)] = Kind::Text;
  s.own = std::move(text);
  s.owned = true;
  ownTexts_ = true;
}

void ListingRows::documentText(int slot, std::string_view text) {
  // Taken from where it is: a long text is copied once, into its cell.
  Slot& s = slots_[static_cast<size_t>(slot)];
  kinds_[static_cast<size_t>(slot)] = Kind::Text;
  s.inDocument = text;
  s.padded = false;
  s.owned = false;
}

void ListingRows::paddedText(int slot, std::string_view text) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  kinds_[static_cast<size_t>(slot)] = Kind::Text;
  s.inDocument = text;
  s.padded = true;
  s.owned = false;
}

void ListingRows::value(int slot, json::Value&& value) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (value.is_null()) {
    kinds_[static_cast<size_t>(slot)] = Kind::Null;
  } else {
    kinds_[static_cast<size_t>(slot)] = Kind::Other;
    s.other = std::move(value);
    s.otherJson = {};
  }
}

void ListingRows::paddedValue(int slot, std::string_view json) {
  // A number shown as written is the same cell as a text: the row takes it as one.
  if (json::showsAsWritten(json)) {
    paddedText(slot, json);
  } else {
    documentValue(slot, json);
  }
}

void ListingRows::documentValue(int slot, std::string_view json) {
  // Its cell is made from the text when the row is: a list or an object is never a tree.
  Slot& s = slots_[static_cast<size_t>(slot)];
  // Without a branch on the text: numbers and nulls take turns in some listings.
  const char* head = json.size() >= 4 ? json.data() : "    ";
  const bool isNull =
      (static_cast<unsigned>(json.size() == 4) & static_cast<unsigned>(load32(head) == load32("null"))) != 0;
  kinds_[static_cast<size_t>(slot)] = isNull ? Kind::Null : Kind::Other;
  s.otherJson = json;
}

void ListingRows::endElement() {
  Member& member = members_.back();
  // Once a member cannot be shown, its later resources only need checking.
  if (member.wrongShape || member.shapeErr != kSkip) return;
  for (int source : refusingSlots_) {
    Kind kind = kinds_[static_cast<size_t>(source)];
    if (kind != Kind::Missing && kind != Kind::Null && kind != Kind::Object) {
      member.shapeErr = source;
      return;
    }
  }
  for (const Column& column : columns_) {
    // Every column read the same way, the slot shown chosen without a branch: in a row the
    // columns of lifted and of own members take turns, which no predictor follows.
    const LiftSlots& lift = lifts_[column.rowLift];
    const size_t lifted = 0 - static_cast<size_t>(kinds_[static_cast<size_t>(lift.source)] == Kind::Object);
    const size_t slot = (static_cast<size_t>(lift.inner) & lifted) | (column.shownSlot & ~lifted);
    const Kind kind = kinds_[slot];
    Slot& shown = slots_[slot];
    std::string_view text;
    // Whether `text` is a padded text of the answer (see paddedText) as it is shown.
    bool padded = false;
    if ((lifted & (static_cast<size_t>(kind == Kind::Missing) | static_cast<size_t>(kind == Kind::Null))) != 0) {
      text = lift.ifEmpty;
    } else if (kind == Kind::Text && shown.owned) {
      // A long decoded text shown whole, in this column alone, becomes the cell itself.
      if (!column.cut && columnsOf_[slot] == 1) {
        rows_.takeCell(presentation_.serviceText(std::move(shown.own)));
        continue;
      }
      text = shown.own;
    } else if (kind == Kind::Text) {
      const bool inDocument = shown.inDocument.data() != nullptr;
      text = inDocument ? shown.inDocument : std::string_view(texts_.data() + shown.begin, shown.end - shown.begin);
      padded = inDocument & shown.padded;
    } else if (kind == Kind::Other) {
      cell_.clear();
      if (shown.otherJson.data()) {
        json::appendDisplayTextOfJson(cell_, shown.otherJson);
      } else {
        json::appendDisplayText(cell_, shown.other);
      }
      text = cell_;
    }
    if (column.cut && text.size() > 18) {
      cut_.clear();
      appendCutText(cut_, text);
      text = cut_;
      padded = readablePast(cut_);
    }
    if (presentation_.escapeServiceText) {
      escaped_ = terminal::visibleControls(text);
      text = escaped_;
      padded = false;
    }
    if (padded) {
      rows_.addPaddedCell(text);
    } else {
      rows_.addCell(text);
    }
  }
  rows_.endRow();
  ++member.rows;
  if (ownTexts_) dropOwnTexts();
}

util::Result<terminal::RowStore> ListingRows::take() {
  auto keyOf = [this](size_t i) {
    size_t end = i + 1 < members_.size() ? members_[i + 1].key : keys_.size();
    return std::string_view(keys_).substr(members_[i].key, end - members_[i].key);
  };
  // The members in the order of their keys; of equal keys the last one counts.
  std::vector<size_t> order(members_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyOf(a) < keyOf(b); });
  std::vector<size_t> kept;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && keyOf(order[i]) == keyOf(order[i + 1])) continue;
    kept.push_back(order[i]);
  }
  order = std::vector<size_t>();
  // The buffers of the last resource read may be as large as its longest text.
  std::string().swap(texts_);
  dropOwnTexts();
  std::string().swap(cell_);
  std::string().swap(cut_);
  std::string().swap(escaped_);
  for (size_t i : kept) {
    if (members_[i].wrongShape) return {{}, notHandled(std::string(keyOf(i)), presentation_)};
  }
  for (size_t i : kept) {
    int source = members_[i].shapeErr;
    if (source != kSkip) return {{}, notHandled(names_[static_cast<size_t>(source)].key, presentation_)};
  }
  // Most answers have one member, or members already in the order of their keys: the
  // rows are then shown as they were added.
  bool inPlace = kept.size() == members_.size();
  for (size_t i = 0; inPlace && i < kept.size(); ++i) inPlace = kept[i] == i;
  if (inPlace) return {std::move(rows_), {}};
  std::vector<terminal::RowStore::Range> ranges;
  for (size_t i : kept) {
    if (members_[i].rows > 0) ranges.push_back({members_[i].rowsFrom, members_[i].rows});
  }
  members_ = std::vector<Member>();
  keys_ = std::string();
  rows_.select(std::move(ranges));
  return {std::move(rows_), {}};
}

}  // namespace vpn
