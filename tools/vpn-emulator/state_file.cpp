#include "state_file.h"

#include "atomic_file.h"
#include "json_body.h"
#include "reply.h"

namespace emulator {
namespace {

constexpr std::string_view formatName = "cirrane-vpn-emulator/1";

bool looksLikeResource(const Json& object) {
  return object.is_object() && object.contains("name") && object["name"].is_string() && object.contains("id") &&
         object["id"].is_string();
}

std::optional<std::string> readSpace(const Json& stored, SpaceState& space) {
  if (!stored.is_object()) return "a space is not an object";
  for (Kind kind : allKinds) {
    auto found = stored.find(std::string(infoOf(kind).listingMember));
    if (found == stored.end()) continue;
    if (!found->is_array()) return std::string(infoOf(kind).listingMember) + " is not a list";
    for (const auto& object : *found) {
      if (!looksLikeResource(object)) return "an element of " + std::string(infoOf(kind).listingMember) +
                                             " is not a resource with a name and an id";
      space.of(kind).push_back(object);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> saveState(const std::filesystem::path& path, const ServiceState& state) {
  Json document = Json::object();
  document["format"] = formatName;
  document["gateways_created"] = state.gatewaysCreated;
  Json spaces = Json::object();
  for (const auto& [project, space] : state.spaces) {
    Json stored = Json::object();
    for (Kind kind : allKinds) stored[std::string(infoOf(kind).listingMember)] = space.of(kind);
    spaces[project] = std::move(stored);
  }
  document["spaces"] = std::move(spaces);
  return tools::writeFileAtomically(path, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

LoadedState loadState(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {ServiceState{}, ""};
  auto text = tools::readWholeFile(path);
  if (!text) return {std::nullopt, "cannot read the state file " + path.string()};

  auto decoded = decodeJsonObject(*text, "The state file");
  if (!decoded.value) return {std::nullopt, decoded.problem};
  const Json& document = *decoded.value;
  if (!document.contains("format") || document["format"] != formatName) {
    return {std::nullopt, path.string() + " is not a state file of this emulator"};
  }

  ServiceState state;
  if (document.contains("gateways_created") && document["gateways_created"].is_number_unsigned()) {
    state.gatewaysCreated = document["gateways_created"].get<std::uint64_t>();
  }
  if (!document.contains("spaces") || !document["spaces"].is_object()) {
    return {std::nullopt, "the state file has no \"spaces\" object"};
  }
  for (const auto& [project, stored] : document["spaces"].items()) {
    if (auto problem = readSpace(stored, state.spaces[project])) {
      return {std::nullopt, "the state file is damaged: " + *problem};
    }
  }
  return {std::move(state), ""};
}

}  // namespace emulator
