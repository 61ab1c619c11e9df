/*
 * Checks and carries out requests that create or change a VPN connection in the emulator's state.
 * Both entry points read the body into a ConnectionInput, resolve the gateway and policies into
 * Links, merge everything into a complete connection object with applyInput and run checkSettings
 * on the result. The stored connections are changed last, so a refused request leaves them as they
 * were. Helpers that return an optional Reply use an empty one for success and a filled one as the
 * answer to send.
 */
#include <limits>

#include "input_reader.h"
#include "reference.h"
#include "rules.h"
#include "util/error.h"

namespace emulator {
namespace {

constexpr std::int64_t maxSeconds = std::numeric_limits<std::int32_t>::max();

// An empty member means there is no value to apply: an update then keeps what is stored and a
// create keeps its default. A member added here should be optional for the same reason.
struct ConnectionInput {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> adminState;
  std::optional<std::string> initiator;
  std::optional<std::int64_t> mtu;
  std::optional<std::string> peerAddress;
  std::optional<std::string> psk;
  std::optional<std::string> type;
  std::optional<std::vector<std::string>> subnets;
  std::optional<std::string> dpdAction;
  std::optional<std::int64_t> dpdInterval;
  std::optional<std::int64_t> dpdTimeout;
  std::optional<std::string> customerGateway;
  std::optional<std::string> customerGatewayId;
  Reference gateway;
  Reference ike;
  Reference ipsec;
};

// Serves create and update alike, so it does not complain about missing members. Errors in the
// body go to `problem`, which callers must look at before they apply the result.
ConnectionInput readConnection(const Json& body, InputProblem& problem) {
  InputReader in(body, "", problem);
  in.allowOnly({"name", "admin_state", "description", "ikepolicy_id", "ikepolicy_name", "initiator", "ipsecpolicy_id",
                "ipsecpolicy_name", "mtu", "peer_address", "psk", "type", "id", "customer_subnets", "dpd",
                "gateway_name", "gateway_id", "customer_gateway", "customer_gateway_id"},
               "a connection");
  in.refuseAssigned("id");

  ConnectionInput input;
  input.name = in.label("name", nameLimit);
  input.description = in.freeText("description", descriptionLimit);
  input.adminState = in.choice("admin_state", {"UP", "DOWN"});
  input.initiator = in.choice("initiator", {"bi-directional", "response-only"});
  input.mtu = in.integer("mtu", 68, 65535);
  input.peerAddress = in.address("peer_address");
  input.psk = in.label("psk", 128);
  input.type = in.label("type", 64);
  input.subnets = in.subnets("customer_subnets");
  if (auto dpd = in.object("dpd")) {
    dpd->allowOnly({"action", "interval", "timeout"}, "a connection");
    input.dpdAction = dpd->choice("action", {"hold", "clear", "restart", "disabled", "restart-by-peer"});
    input.dpdInterval = dpd->integer("interval", 1, maxSeconds);
    input.dpdTimeout = dpd->integer("timeout", 1, maxSeconds);
  }
  input.gateway = readReference(in, "gateway_name", "gateway_id");
  input.ike = readReference(in, "ikepolicy_name", "ikepolicy_id");
  input.ipsec = readReference(in, "ipsecpolicy_name", "ipsecpolicy_id");
  input.customerGateway = in.address("customer_gateway");
  input.customerGatewayId = in.label("customer_gateway_id", nameLimit);
  return input;
}

// The resources a connection ends up with after a request: what the request names,
// else what the connection had.
struct Links {
  // A null gateway is an error in resolveLinks, while a null policy means the connection has none
  // of that kind.
  const Json* gateway = nullptr;
  const Json* ike = nullptr;
  const Json* ipsec = nullptr;
};

// Without a reference `link` keeps what the caller put there: null on create, the connection's
// present object on update.
std::optional<Reply> resolveLink(SpaceState& space, Kind kind, const Reference& reference, const Json*& link) {
  if (!reference.given()) return std::nullopt;
  auto resolved = resolveReference(space, kind, reference);
  if (resolved.failure) return resolved.failure;
  link = resolved.object;
  return std::nullopt;
}

std::optional<Reply> resolveLinks(SpaceState& space, const ConnectionInput& input, Links& links) {
  if (auto failure = resolveLink(space, Kind::Gateway, input.gateway, links.gateway)) return failure;
  if (auto failure = resolveLink(space, Kind::Ike, input.ike, links.ike)) return failure;
  if (auto failure = resolveLink(space, Kind::Ipsec, input.ipsec, links.ipsec)) return failure;
  // A create has named its gateway by now, so this answers an update whose stored gateway_id finds
  // nothing and that names no other gateway.
  if (!links.gateway) return errorReply(500, "The connection's gateway is missing from the service's state.");
  // A tunnel is negotiated by its gateway, so it can only use that gateway's policies.
  for (auto [kind, policy] : {std::pair{Kind::Ike, links.ike}, std::pair{Kind::Ipsec, links.ipsec}}) {
    // Policies kept from before are checked as well: moving a connection from gateway A to B while
    // its ike policy still belongs to A is refused, unless the request also names an ike policy of
    // B.
    if (policy && textOf(*policy, "gateway_uuid") != textOf(*links.gateway, "id")) {
      return errorReply(400, describeTitled(kind, *policy) + " belongs to gateway " +
                                 quoteValue(textOf(*policy, "gateway_name")) + ", not to gateway " +
                                 quoteValue(textOf(*links.gateway, "name")) + ".");
    }
  }
  return std::nullopt;
}

// Looks at the merged connection, not at the request, because a given value can clash with a
// stored or default one: a create that sets only interval 120 meets the default timeout 120, and
// 120 <= 120 is refused.
std::optional<Reply> checkSettings(const Json& connection, const Json& gateway) {
  const auto& dpd = connection["dpd"];
  if (dpd["timeout"].get<std::int64_t>() <= dpd["interval"].get<std::int64_t>()) {
    return errorReply(400, "Invalid dpd: timeout (" + std::to_string(dpd["timeout"].get<std::int64_t>()) +
                               ") must be greater than interval (" +
                               std::to_string(dpd["interval"].get<std::int64_t>()) + ").");
  }
  // An update that only names another gateway can end here too, since the stored customer_gateway
  // is then compared with the new gateway's address.
  if (textOf(connection, "customer_gateway") == textOf(gateway, "gateway_ip")) {
    return errorReply(400, "Invalid customer_gateway: it is the address of gateway " +
                               quoteValue(textOf(gateway, "name")) + " itself, not of the customer's device.");
  }
  return std::nullopt;
}

// For Kind::Ike the members are ikepolicy_id and ikepolicy_name. Both are set together so that
// they describe the same policy, and a null policy blanks both.
void linkTo(Json& connection, Kind kind, const Json* policy) {
  const std::string prefix = kind == Kind::Ike ? "ikepolicy" : "ipsecpolicy";
  connection[prefix + "_id"] = policy ? textOf(*policy, "id") : "";
  connection[prefix + "_name"] = policy ? textOf(*policy, "name") : "";
}

// Copies the gateway's values as they are now, all of them together, so that nothing of an earlier
// gateway remains in the connection.
void linkGateway(Json& connection, const Json& gateway) {
  connection["vpnservice_id"] = textOf(gateway, "vpnservice_id");
  connection["gateway_id"] = textOf(gateway, "id");
  connection["gateway_name"] = textOf(gateway, "name");
  connection["gateway_ip"] = textOf(gateway, "gateway_ip");
  connection["gateway_private_ip"] = textOf(gateway, "gateway_private_ip");
  connection["gateway_type"] = textOf(gateway, "type");
}

// Every member the request may change, on an object that already has all members.
void applyInput(Json& connection, const ConnectionInput& input, const Links& links) {
  if (input.name) connection["name"] = *input.name;
  if (input.description) connection["description"] = *input.description;
  if (input.adminState) connection["admin_state"] = *input.adminState;
  // The gateway is linked again on every call, even if the request names none. links.gateway must
  // not be null, which resolveLinks has ensured.
  linkGateway(connection, *links.gateway);
  if (input.customerGateway) connection["customer_gateway"] = *input.customerGateway;
  if (input.customerGatewayId) connection["customer_gateway_id"] = *input.customerGatewayId;
  if (input.peerAddress) connection["peer_address"] = *input.peerAddress;
  if (input.subnets) connection["customer_subnets"] = *input.subnets;
  linkTo(connection, Kind::Ike, links.ike);
  linkTo(connection, Kind::Ipsec, links.ipsec);
  if (input.initiator) connection["initiator"] = *input.initiator;
  if (input.mtu) connection["mtu"] = *input.mtu;
  if (input.psk) connection["psk"] = *input.psk;
  // Setting the members one by one keeps the others: interval 30 and timeout 120 with a given
  // timeout of 60 become interval 30 and timeout 60.
  if (input.dpdAction) connection["dpd"]["action"] = *input.dpdAction;
  if (input.dpdInterval) connection["dpd"]["interval"] = *input.dpdInterval;
  if (input.dpdTimeout) connection["dpd"]["timeout"] = *input.dpdTimeout;
  if (input.type) connection["type"] = *input.type;
}

util::Error missingOnCreate(const ConnectionInput& input) {
  if (!input.name) return util::Error("Missing name: a connection needs one.");
  if (!input.gateway.given()) return util::Error("Missing gateway_name: a connection belongs to a gateway.");
  if (!input.psk) return util::Error("Missing psk: a connection needs a pre-shared key.");
  if (!input.customerGateway) {
    return util::Error("Missing customer_gateway: give the address of the customer's VPN device.");
  }
  return {};
}

}  // namespace

Reply createConnection(RuleContext& context, const Json& body) {
  InputProblem problem;
  ConnectionInput input = readConnection(body, problem);
  // Only the first problem is kept, so a malformed member is reported before a missing one.
  if (util::Error missing = missingOnCreate(input)) problem.report(missing.text());
  if (problem.any()) return errorReply(400, problem.message());

  Links links;
  if (auto failure = resolveLinks(context.space, input, links)) return *failure;

  // Member order is the order of the answer; applyInput fills in what was given.
  Json connection = Json::object();
  connection["id"] = context.ids.uuid();
  connection["name"] = "";
  connection["description"] = "";
  connection["tenant_id"] = context.project;
  connection["vpnservice_id"] = "";
  connection["status"] = "PENDING_CREATE";
  connection["admin_state"] = "UP";
  for (auto key : {"gateway_id", "gateway_name", "gateway_ip", "gateway_private_ip", "gateway_type"}) {
    connection[key] = "";
  }
  // missingOnCreate has made sure of this value, so it is read without a test. It also serves as
  // customer_gateway_id and peer_address unless applyInput finds those in the request.
  connection["customer_gateway"] = *input.customerGateway;
  connection["customer_gateway_id"] = *input.customerGateway;
  connection["peer_address"] = *input.customerGateway;
  connection["customer_subnets"] = Json::array();
  for (auto key : {"ikepolicy_id", "ikepolicy_name", "ipsecpolicy_id", "ipsecpolicy_name"}) connection[key] = "";
  connection["initiator"] = "bi-directional";
  connection["mtu"] = 1500;
  connection["psk"] = "";
  connection["auth_mode"] = "psk";
  connection["route_mode"] = "static";
  // checkSettings reads interval and timeout as numbers, so both need a default, and 120 over 30
  // passes its test.
  connection["dpd"] = Json{{"action", "hold"}, {"interval", 30}, {"timeout", 120}};
  applyInput(connection, input, links);

  if (auto failure = checkSettings(connection, *links.gateway)) return *failure;
  if (auto taken = refuseTakenName(context.space, Kind::Connection, *input.name, nullptr)) return *taken;
  context.space.of(Kind::Connection).push_back(connection);
  return Reply{201, connection};
}

Reply updateConnection(RuleContext& context, Json& connection, const Json& body) {
  InputProblem problem;
  ConnectionInput input = readConnection(body, problem);
  if (problem.any()) return errorReply(400, problem.message());

  // Starts from the objects the connection uses now; resolveLinks then replaces those the request
  // names.
  Links links{context.space.findById(Kind::Gateway, textOf(connection, "gateway_id")),
              context.space.findById(Kind::Ike, textOf(connection, "ikepolicy_id")),
              context.space.findById(Kind::Ipsec, textOf(connection, "ipsecpolicy_id"))};
  if (auto failure = resolveLinks(context.space, input, links)) return *failure;

  // Changes go to a copy, because checkSettings and the name check can still refuse the request
  // and the stored object must then stay untouched.
  Json updated = connection;
  applyInput(updated, input, links);
  if (auto failure = checkSettings(updated, *links.gateway)) return *failure;
  if (input.name) {
    if (auto taken = refuseTakenName(context.space, Kind::Connection, *input.name, &connection)) return *taken;
  }
  // A changed connection is renegotiated at once; its status follows its admin state.
  updated["status"] = textOf(updated, "admin_state") == "DOWN" ? "DOWN" : "ACTIVE";
  connection = std::move(updated);
  return Reply{200, connection};
}

}  // namespace emulator
