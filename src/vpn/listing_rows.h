#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/decode.h"
#include "util/error.h"
#include "vpn/result_handlers.h"

namespace vpn {

// Turns a listing answer into table rows while it is being decoded: each listed resource
// is shaped by the handler and reduced to its cells at once, so a long listing costs its
// cells and not a tree of the whole answer. The rows, and the error when the answer
// cannot be shown, are those of hide_fields and restructureResult on the decoded answer.
class ListingRows : public json::ListingReader {
 public:
  using Row = std::vector<std::string>;

  explicit ListingRows(const ResultHandler& handler);

  bool keeps(std::string_view member) const override;
  void beginMember(const std::string& key, bool isList) override;
  void element(json::Value* resource) override;
  void otherShape() override { isObject_ = false; }

  // Whether the answer was an object at all.
  bool isObject() const { return isObject_; }
  // The rows, listing members in the order of their keys; or the error the handler's
  // walk would meet first: a member of the wrong shape anywhere, else the first resource
  // that cannot be flattened.
  util::Result<std::vector<Row>> take();

 private:
  struct Member {
    bool wrongShape = false;
    util::Error shapeErr;
    std::vector<Row> rows;
  };

  const ResultHandler& handler_;
  std::vector<std::string> columns_;
  std::vector<std::string> kept_;
  std::map<std::string, Member> members_;  // by key, as the decoded answer keeps them
  Member* current_ = nullptr;
  bool isObject_ = true;
};

}  // namespace vpn
