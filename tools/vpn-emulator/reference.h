#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "input_reader.h"
#include "reply.h"
#include "service_state.h"

namespace emulator {

// How a request names another resource: by name, by id, or both (then they must agree).
struct Reference {
  std::string nameKey;
  std::string idKey;
  std::optional<std::string> name;
  std::optional<std::string> id;

  bool given() const { return name || id; }
};

// Empty texts count as not given: clients leave unset members empty.
Reference readReference(InputReader& in, std::string_view nameKey, std::string_view idKey);

struct Resolution {
  Json* object = nullptr;
  std::optional<Reply> failure;  // 404 for an unknown resource, 400 for a contradiction
};

Resolution resolveReference(SpaceState& space, Kind kind, const Reference& reference);

// "connection 'office'": a resource as messages name it.
std::string describe(Kind kind, const Json& object);
std::string describeTitled(Kind kind, const Json& object);

}  // namespace emulator
