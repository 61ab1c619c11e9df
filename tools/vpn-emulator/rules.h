#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "random_id.h"
#include "reply.h"
#include "service_state.h"

namespace emulator {

// What the rules of one request may touch: the requesting space, its project id (the
// tenant of everything created) and the service-wide counters.
struct RuleContext {
  SpaceState& space;
  const std::string& project;
  tools::RandomIdGenerator& ids;
  std::uint64_t& gatewaysCreated;
};

inline constexpr size_t nameLimit = 255;
inline constexpr size_t descriptionLimit = 1024;

// Create and update of each kind: they check the body, apply defaults, resolve the
// resources it names and change the space. The answer is the created or updated object,
// or an error; on an error the space is unchanged.
Reply createPolicy(Kind kind, RuleContext& context, const Json& body);
Reply updatePolicy(Kind kind, RuleContext& context, Json& policy, const Json& body);
Reply createGateway(RuleContext& context, const Json& body);
Reply updateGateway(RuleContext& context, Json& gateway, const Json& body);
Reply createConnection(RuleContext& context, const Json& body);
Reply updateConnection(RuleContext& context, Json& connection, const Json& body);

// Names are unique within a collection of a space; `self` is the object being renamed.
std::optional<Reply> refuseTakenName(SpaceState& space, Kind kind, const std::string& name, const Json* self);

}  // namespace emulator
