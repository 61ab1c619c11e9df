#pragma once

#include <optional>

#include "reply.h"
#include "service_state.h"

namespace emulator {

// Connections pin the gateway and policies they use, and policies pin their gateway:
// removing or changing a pinned resource would leave the user's tunnel pointing at
// something else. These give the 409 answer for such requests, naming both resources.
std::optional<Reply> refuseDeletionInUse(const SpaceState& space, Kind kind, const Json& object);
std::optional<Reply> refuseChangeInUse(const SpaceState& space, Kind kind, const Json& object);

}  // namespace emulator
