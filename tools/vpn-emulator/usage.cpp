/*
 * Decides whether a resource may be deleted or changed by searching the space for something that
 * refers to its id. Both entry points look through the connections first; deletion of a gateway
 * also looks through the policies. The first user found is named in a 409 reply, and an empty
 * result means the request may go on.
 */
#include "usage.h"

#include "reference.h"

namespace emulator {
namespace {

// Borrows the object from the space's own collection, so it must be used before that collection
// changes.
struct User {
  Kind kind;
  const Json* object;
};

// The member of a connection that holds the id of a resource of `kind`.
std::string_view connectionLinkOf(Kind kind) {
  switch (kind) {
    case Kind::Ike:
      return "ikepolicy_id";
    case Kind::Ipsec:
      return "ipsecpolicy_id";
    case Kind::Gateway:
      return "gateway_id";
    case Kind::Connection:
      break;
  }
  // Nothing links to a connection, and the empty name tells connectionUsing to stop before it
  // compares any ids.
  return "";
}

std::optional<User> connectionUsing(const SpaceState& space, Kind kind, const Json& object) {
  std::string_view link = connectionLinkOf(kind);
  if (link.empty()) return std::nullopt;
  const std::string id = textOf(object, "id");
  for (const auto& connection : space.of(Kind::Connection)) {
    if (textOf(connection, link) == id) return User{Kind::Connection, &connection};
  }
  return std::nullopt;
}

// Policies keep their gateway's id under gateway_uuid, whereas connections use gateway_id, so the
// two searches cannot share a member name.
std::optional<User> policyUsingGateway(const SpaceState& space, const Json& gateway) {
  const std::string id = textOf(gateway, "id");
  for (Kind kind : {Kind::Ike, Kind::Ipsec}) {
    for (const auto& policy : space.of(kind)) {
      if (textOf(policy, "gateway_uuid") == id) return User{kind, &policy};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Reply> refuseDeletionInUse(const SpaceState& space, Kind kind, const Json& object) {
  auto user = connectionUsing(space, kind, object);
  // Policies are searched only when no connection was found. That matches the order in which a
  // user must clear things: a policy still used by a connection could not be deleted either.
  if (!user && kind == Kind::Gateway) user = policyUsingGateway(space, object);
  if (!user) return std::nullopt;
  return errorReply(409, describeTitled(kind, object) + " is used by " + describe(user->kind, *user->object) +
                             "; delete the " + std::string(infoOf(user->kind).label) + " first.");
}

std::optional<Reply> refuseChangeInUse(const SpaceState& space, Kind kind, const Json& object) {
  // A gateway's policies follow a rename, so only connections pin a gateway's settings.
  auto user = connectionUsing(space, kind, object);
  if (!user) return std::nullopt;
  return errorReply(409, describeTitled(kind, object) + " cannot be changed while " +
                             describe(user->kind, *user->object) + " uses it.");
}

}  // namespace emulator
