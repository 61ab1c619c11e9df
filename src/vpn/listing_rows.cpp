#include "vpn/listing_rows.h"

#include <utility>

#include "json/display_text.h"
#include "terminal/control_chars.h"

namespace vpn {

ListingRows::ListingRows(const ResultHandler& handler)
    : handler_(handler), columns_(handler.sortedFields()), kept_(handler.rowMembers()) {}

bool ListingRows::keeps(std::string_view member) const {
  for (const auto& key : kept_) {
    if (key == member) return true;
  }
  return false;
}

void ListingRows::beginMember(const std::string& key, bool isList) {
  // A repeated key replaces the earlier member, as decoding the answer would.
  current_ = &(members_[key] = Member{});
  current_->wrongShape = !isList;
}

void ListingRows::element(json::Value* resource) {
  Member& member = *current_;
  if (!resource) member.wrongShape = true;
  // Once a member cannot be shown, its later resources only need checking.
  if (member.wrongShape || member.shapeErr) return;
  if (util::Error err = handler_.shapeListed(*resource)) {
    member.shapeErr = err;
    return;
  }
  Row cells;
  cells.reserve(columns_.size());
  for (const auto& key : columns_) {
    auto it = resource->find(key);
    if (it == resource->end() || it->is_null()) {
      cells.emplace_back();
    } else if (it->is_string()) {
      // The resource is dropped after this, so its texts can move into the row.
      cells.push_back(terminal::serviceText(std::move(it->get_ref<std::string&>())));
    } else {
      cells.push_back(terminal::serviceText(json::displayText(*it)));
    }
  }
  member.rows.push_back(std::move(cells));
}

util::Result<std::vector<ListingRows::Row>> ListingRows::take() {
  for (const auto& [key, member] : members_) {
    if (member.wrongShape) return {{}, notHandled(key)};
  }
  for (const auto& [key, member] : members_) {
    if (member.shapeErr) return {{}, member.shapeErr};
  }
  std::vector<Row> rows;
  for (auto& [key, member] : members_) {
    if (rows.empty()) {
      rows = std::move(member.rows);
    } else {
      rows.insert(rows.end(), std::make_move_iterator(member.rows.begin()),
                  std::make_move_iterator(member.rows.end()));
    }
  }
  members_.clear();
  return {std::move(rows), {}};
}

}  // namespace vpn
