/*
 * Finds and erases resources by comparing their text members in a linear scan of one collection. A
 * lookup returns a pointer into the vector, or null without a match, so the pointer is good only
 * until that collection grows or loses an element.
 */
#include "service_state.h"

#include <algorithm>

namespace emulator {
namespace {

// Objects is deduced as const or not, so one body returns Json* or const Json*.
template <typename Objects>
auto findWith(Objects& objects, std::string_view key, std::string_view value) {
  auto found =
      std::find_if(objects.begin(), objects.end(), [&](const Json& object) { return textOf(object, key) == value; });
  return found == objects.end() ? nullptr : &*found;
}

}  // namespace

std::string textOf(const Json& object, std::string_view key) {
  auto found = object.find(std::string(key));
  // A value that is not text reads as absent: {"id": 7} gives "" for "id".
  if (found == object.end() || !found->is_string()) return "";
  return found->get<std::string>();
}

Json* SpaceState::findByName(Kind kind, std::string_view name) { return findWith(of(kind), "name", name); }

Json* SpaceState::findById(Kind kind, std::string_view id) { return findWith(of(kind), "id", id); }

const Json* SpaceState::findById(Kind kind, std::string_view id) const { return findWith(of(kind), "id", id); }

bool SpaceState::erase(Kind kind, std::string_view id) {
  auto& objects = of(kind);
  auto before = objects.size();
  objects.erase(
      std::remove_if(objects.begin(), objects.end(), [&](const Json& object) { return textOf(object, "id") == id; }),
      objects.end());
  return objects.size() != before;
}

}  // namespace emulator
