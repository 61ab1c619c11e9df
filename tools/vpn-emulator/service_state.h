#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "resource_kind.h"

namespace emulator {

// The resources of one space (the project named by X-Auth-Project-Id), each collection
// in creation order.
struct SpaceState {
  std::array<std::vector<Json>, 4> collections;

  std::vector<Json>& of(Kind kind) { return collections[indexOf(kind)]; }
  const std::vector<Json>& of(Kind kind) const { return collections[indexOf(kind)]; }
  Json* findByName(Kind kind, std::string_view name);
  Json* findById(Kind kind, std::string_view id);
  const Json* findById(Kind kind, std::string_view id) const;
  bool erase(Kind kind, std::string_view id);
};

struct ServiceState {
  std::map<std::string, SpaceState> spaces;
  // Gateways get their addresses from this count, so they stay unique across deletions
  // and restarts.
  std::uint64_t gatewaysCreated = 0;
};

// Text member of a stored object; empty when absent.
std::string textOf(const Json& object, std::string_view key);

}  // namespace emulator
