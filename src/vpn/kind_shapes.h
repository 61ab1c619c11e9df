#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vpn {

// A column filled from a member of a nested object: `column` gets the object's `inner`
// member, as its display text (`asText`; `ifEmpty` when the member is missing or null)
// or as the value itself (null when it is missing).
struct Lift {
  std::string inner;
  std::string column;
  bool asText = false;
  std::string ifEmpty = {};
};

// A member of a resource whose object fills columns of its own. A resource without it, or
// with null, keeps its own members of those columns. One that holds something else than an
// object cannot be shown ("{{.Resource}} is of a type I don't know how to handle.") when
// the source `refusesOtherShapes`, and lifts nothing otherwise.
struct LiftSource {
  std::string member;
  bool refusesOtherShapes = false;
  std::vector<std::string> dropped = {};  // members of the object that the shaped answer drops
  std::vector<Lift> lifts = {};           // in order: of two lifts into one column the later wins
};

// Everything the table of one kind shows of its answers, as data: the columns of the
// listing and of the single view in their order, the members each view drops first (so a
// hidden source fills nothing), the members lifted out of nested objects, and whether a
// listing shortens descriptions. The tree shaper (ResultHandler), the single view and the
// streamed listing (ListingRows) all read it, so a column is added here alone.
struct KindShape {
  std::string word;  // the kind word, as in the kind table
  std::vector<std::string> listColumns;
  std::vector<std::string> viewColumns;
  std::vector<std::string> listHidden;
  std::vector<std::string> viewHidden;
  std::vector<LiftSource> sources;
  bool shortensListedDescriptions = true;
};

// The shapes of every kind.
const std::vector<KindShape>& kindShapes();
// The shape of the kind named by its word, or nullptr.
const KindShape* findShape(std::string_view word);

}  // namespace vpn
