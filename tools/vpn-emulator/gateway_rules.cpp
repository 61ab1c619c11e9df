/*
 * Creates and updates gateways in the emulated space. Both entry points read the body through
 * readGateway, answer 400 with the first problem found, and run their conflict checks before they
 * change any stored gateway. Creation then derives addresses from a running counter and fills in
 * defaults, while an update replaces the members that were sent and carries the name over to the
 * IKE and IPsec policies that refer to the gateway.
 */
#include "input_reader.h"
#include "reference.h"
#include "rules.h"
#include "usage.h"

namespace emulator {
namespace {

// An empty optional means that the member was not sent or was wrong. Creation then uses a default
// where there is one, and an update keeps the old value.
struct GatewayInput {
  std::optional<std::string> name;
  std::optional<std::string> type;
  std::optional<std::string> space;
  std::optional<std::string> connectionId;
};

GatewayInput readGateway(const Json& body, InputProblem& problem) {
  InputReader in(body, "", problem);
  in.allowOnly({"name", "type", "space", "id", "connection_id", "ike_id", "ipsec_id"}, "a gateway");
  // These names are on the allowed list above so that they get this more exact message instead of
  // "Unknown attribute". An empty text passes and is ignored.
  for (auto assigned : {"id", "ike_id", "ipsec_id"}) in.refuseAssigned(assigned);
  GatewayInput input;
  input.name = in.label("name", nameLimit);
  input.type = in.label("type", 64);
  input.space = in.freeText("space", nameLimit);
  input.connectionId = in.freeText("connection_id", nameLimit);
  return input;
}

struct GatewayAddresses {
  std::string publicIp;
  std::string privateIp;
  Json subnets;
};

// Public addresses come from a documentation range, so demo output never shows an
// address that could belong to someone.
GatewayAddresses addressesFor(std::uint64_t number) {
  // Numbers start at 1, since 0 would wrap around in the subtraction. The slot stays within 1 to
  // 254, and the block moves on when the slots run out: 254 gives slot 254 in block 0, 255 gives
  // slot 1 in block 1. The public address uses the slot alone and so repeats after 254 gateways.
  const std::uint64_t slot = (number - 1) % 254 + 1;
  const std::uint64_t block = (number - 1) / 254 % 256;
  const std::string subnet = std::to_string((number - 1) % 256);
  return {"198.51.100." + std::to_string(slot), "10.180." + std::to_string(block) + "." + std::to_string(slot),
          Json{{"allSingleContainers", Json::array({"172.31." + subnet + ".0/24"})},
               {"allContainerGroups", Json::array({"172.30." + subnet + ".0/24"})}}};
}

}  // namespace

Reply createGateway(RuleContext& context, const Json& body) {
  InputProblem problem;
  GatewayInput input = readGateway(body, problem);
  // Only creation insists on a name. A name that was sent but is wrong has been reported already,
  // so it is not called missing.
  if (!problem.any() && !input.name) problem.report("Missing name: a gateway needs one.");
  if (problem.any()) return errorReply(400, problem.message());
  if (auto taken = refuseTakenName(context.space, Kind::Gateway, *input.name, nullptr)) return *taken;

  // Counted after the checks, so a refused request uses up no addresses.
  GatewayAddresses addresses = addressesFor(++context.gatewaysCreated);
  Json gateway = Json::object();
  // The order of the two uuid calls matters for runs with a fixed seed: swapping them would change
  // which id each member gets.
  gateway["id"] = context.ids.uuid();
  gateway["name"] = *input.name;
  gateway["type"] = input.type.value_or("ipsec");
  gateway["status"] = "ACTIVE";
  gateway["gateway_ip"] = addresses.publicIp;
  gateway["gateway_private_ip"] = addresses.privateIp;
  // The default applies to an absent member; an empty text that was sent is kept.
  gateway["space"] = input.space.value_or(context.project);
  gateway["connection_id"] = input.connectionId.value_or("");
  gateway["tenant_id"] = context.project;
  gateway["vpnservice_id"] = context.ids.uuid();
  gateway["subnets"] = std::move(addresses.subnets);
  context.space.of(Kind::Gateway).push_back(gateway);
  return Reply{201, gateway};
}

Reply updateGateway(RuleContext& context, Json& gateway, const Json& body) {
  InputProblem problem;
  GatewayInput input = readGateway(body, problem);
  if (problem.any()) return errorReply(400, problem.message());
  if (auto conflict = refuseChangeInUse(context.space, Kind::Gateway, gateway)) return *conflict;

  // Changes go into a copy, because the name check below can still refuse the request and must
  // leave the stored gateway as it was.
  Json updated = gateway;
  if (input.name) {
    if (auto taken = refuseTakenName(context.space, Kind::Gateway, *input.name, &gateway)) return *taken;
    updated["name"] = *input.name;
  }
  if (input.type) updated["type"] = *input.type;
  if (input.space) updated["space"] = *input.space;
  if (input.connectionId) updated["connection_id"] = *input.connectionId;
  gateway = std::move(updated);

  // Policies show their gateway's name; a rename must reach them.
  const std::string id = textOf(gateway, "id");
  // Policies are found by the gateway's id, which an update leaves alone, so the link holds after
  // a rename. Without a rename the loop writes the same name again.
  for (Kind kind : {Kind::Ike, Kind::Ipsec}) {
    for (auto& policy : context.space.of(kind)) {
      if (textOf(policy, "gateway_uuid") == id) policy["gateway_name"] = gateway["name"];
    }
  }
  return Reply{200, gateway};
}

}  // namespace emulator
