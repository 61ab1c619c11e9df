/*
 * Creates and updates IKE and IPsec policies within one space. Both operations read the body
 * through the same reader, which notes trouble in an InputProblem, and answer 400 before they look
 * anything up in the space. The gateway reference and the name are then checked against the space.
 * The stored data is written only after the last check, so an early return leaves it as it was.
 */
#include <limits>

#include "input_reader.h"
#include "reference.h"
#include "rules.h"
#include "usage.h"

namespace emulator {
namespace {

// IKE and IPsec policies share their members; they differ only in the protocol
// settings the service adds.
struct PolicyInput {
  // Each member stays unset when the body does not give it. Creating then fills in a default,
  // while updating keeps the stored value.
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> encryption;
  std::optional<std::string> pfs;
  std::optional<std::string> auth;
  std::optional<std::string> lifetimeUnits;
  std::optional<std::int64_t> lifetimeValue;
  Reference gateway;
};

PolicyInput readPolicy(Kind kind, const Json& body, InputProblem& problem) {
  const auto owner = infoOf(kind).withArticle;
  InputReader in(body, "", problem);
  in.allowOnly({"name", "description", "encryption_algorithm", "pfs", "id", "lifetime", "gateway_name", "gateway_id",
                "auth_algorithm"},
               owner);
  in.refuseAssigned("id");

  PolicyInput input;
  input.name = in.label("name", nameLimit);
  input.description = in.freeText("description", descriptionLimit);
  input.encryption = in.choice("encryption_algorithm", {"3des", "aes-128", "aes-192", "aes-256"});
  input.pfs = in.choice("pfs", {"group2", "group5", "group14"});
  input.auth = in.choice("auth_algorithm", {"sha1", "sha256", "sha384", "sha512"});
  // The two lifetime members are independent: {"value": 7200} alone leaves the units unset, so a
  // new policy gets seconds and an updated one keeps its units.
  if (auto lifetime = in.object("lifetime")) {
    lifetime->allowOnly({"units", "value"}, owner);
    input.lifetimeUnits = lifetime->choice("units", {"seconds"});
    input.lifetimeValue = lifetime->integer("value", 60, std::numeric_limits<std::int32_t>::max());
  }
  input.gateway = readReference(in, "gateway_name", "gateway_id");
  return input;
}

// The policy holds copies of the gateway's id and name, not a link to the object. Both are written
// together so that they describe the same gateway.
void linkGateway(Json& policy, const Json& gateway) {
  policy["gateway_uuid"] = textOf(gateway, "id");
  policy["gateway_name"] = textOf(gateway, "name");
}

}  // namespace

Reply createPolicy(Kind kind, RuleContext& context, const Json& body) {
  const KindInfo& info = infoOf(kind);
  InputProblem problem;
  PolicyInput input = readPolicy(kind, body, problem);
  // The checks for missing members run only while no problem is noted, so a body that is already
  // faulty is answered for that fault first.
  if (!problem.any() && !input.name) problem.report("Missing name: " + std::string(info.withArticle) + " needs one.");
  if (!problem.any() && !input.gateway.given()) {
    problem.report("Missing gateway_name: " + std::string(info.withArticle) + " belongs to a gateway.");
  }
  if (problem.any()) return errorReply(400, problem.message());

  auto gateway = resolveReference(context.space, Kind::Gateway, input.gateway);
  if (gateway.failure) return *gateway.failure;
  // There is no object to exempt yet, so null is passed and any holder of the name is a conflict.
  if (auto taken = refuseTakenName(context.space, kind, *input.name, nullptr)) return *taken;

  Json policy = Json::object();
  policy["id"] = context.ids.uuid();
  policy["name"] = *input.name;
  policy["description"] = input.description.value_or("");
  policy["tenant_id"] = context.project;
  linkGateway(policy, *gateway.object);
  policy["auth_algorithm"] = input.auth.value_or("sha1");
  policy["encryption_algorithm"] = input.encryption.value_or("aes-128");
  policy["pfs"] = input.pfs.value_or("group5");
  // Every kind other than Ike takes the IPsec branch, so callers must pass one of the two policy
  // kinds.
  if (kind == Kind::Ike) {
    policy["ike_version"] = "v1";
    policy["negotiation_mode"] = "main";
  } else {
    policy["encapsulation_mode"] = "tunnel";
    policy["transform_protocol"] = "esp";
  }
  policy["lifetime"] =
      Json{{"units", input.lifetimeUnits.value_or("seconds")}, {"value", input.lifetimeValue.value_or(3600)}};
  // The space gets a copy, which leaves the local object intact for the answer.
  context.space.of(kind).push_back(policy);
  return Reply{201, policy};
}

Reply updatePolicy(Kind kind, RuleContext& context, Json& policy, const Json& body) {
  InputProblem problem;
  PolicyInput input = readPolicy(kind, body, problem);
  if (problem.any()) return errorReply(400, problem.message());
  // This comes before the gateway and name checks, so a policy that may not be changed is answered
  // with that conflict even if the body also names an unknown gateway.
  if (auto conflict = refuseChangeInUse(context.space, kind, policy)) return *conflict;

  // Changes are gathered in a copy because the gateway or the name can still be refused below, and
  // a half-applied update must not reach the space.
  Json updated = policy;
  if (input.gateway.given()) {
    auto gateway = resolveReference(context.space, Kind::Gateway, input.gateway);
    if (gateway.failure) return *gateway.failure;
    linkGateway(updated, *gateway.object);
  }
  if (input.name) {
    // Pass the stored object here, not the copy: the holder is compared by address, and only the
    // stored one lets a policy keep its own name.
    if (auto taken = refuseTakenName(context.space, kind, *input.name, &policy)) return *taken;
    updated["name"] = *input.name;
  }
  if (input.description) updated["description"] = *input.description;
  if (input.auth) updated["auth_algorithm"] = *input.auth;
  if (input.encryption) updated["encryption_algorithm"] = *input.encryption;
  if (input.pfs) updated["pfs"] = *input.pfs;
  if (input.lifetimeUnits) updated["lifetime"]["units"] = *input.lifetimeUnits;
  if (input.lifetimeValue) updated["lifetime"]["value"] = *input.lifetimeValue;
  // Assigning in place keeps the policy at its position in the collection.
  policy = std::move(updated);
  return Reply{200, policy};
}

std::optional<Reply> refuseTakenName(SpaceState& space, Kind kind, const std::string& name, const Json* self) {
  const Json* holder = space.findByName(kind, name);
  if (!holder || holder == self) return std::nullopt;
  // The article is capitalised by replacing its first letter: "an IKE policy" loses the "a" and
  // becomes "An IKE policy". This needs withArticle to begin with a lower-case "a".
  return errorReply(
      409, "A" + std::string(infoOf(kind).withArticle.substr(1)) + " named " + quoteValue(name) + " already exists.");
}

}  // namespace emulator
