/*
 * Turns the service state into one JSON document and back. Saving puts each collection under its
 * listing member and replaces the file atomically. Loading checks the format name first and then
 * each space, filling a new state that reaches the caller only when no check has failed. The order
 * inside a collection survives both ways, because listings show it.
 */
#include "state_file.h"

#include "json_body.h"
#include "platform/files.h"
#include "reply.h"

namespace emulator {
namespace {

constexpr std::string_view formatName = "cirrane-vpn-emulator/1";

// Checks the two members that lookups and deletion compare. The contains calls come first because
// operator[] on a const object needs the key to be there.
bool looksLikeResource(const Json& object) {
  return object.is_object() && object.contains("name") && object["name"].is_string() && object.contains("id") &&
         object["id"].is_string();
}

util::Error readSpace(const Json& stored, SpaceState& space) {
  if (!stored.is_object()) return util::Error("a space is not an object");
  for (Kind kind : allKinds) {
    auto found = stored.find(std::string(infoOf(kind).listingMember));
    // A collection that the file leaves out stays empty and does not fail the load.
    if (found == stored.end()) continue;
    if (!found->is_array()) return util::Error(std::string(infoOf(kind).listingMember) + " is not a list");
    for (const auto& object : *found) {
      if (!looksLikeResource(object)) {
        return util::Error("an element of " + std::string(infoOf(kind).listingMember) +
                           " is not a resource with a name and an id");
      }
      space.of(kind).push_back(object);
    }
  }
  return {};
}

}  // namespace

util::Error saveState(const std::filesystem::path& path, const ServiceState& state) {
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
  // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default one would
  // throw out of the save.
  return platform::replaceFileAtomically(path.string(),
                                         document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

util::Result<ServiceState> loadState(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  auto text = platform::readWholeFile(path.string());
  if (text.err) return {{}, util::Error("cannot read the state file " + path.string(), text.err.cause())};

  auto decoded = decodeJsonObject(text.value, "The state file");
  if (decoded.err) return {{}, decoded.err};
  const Json& document = decoded.value;
  if (!document.contains("format") || document["format"] != formatName) {
    return {{}, util::Error(path.string() + " is not a state file of this emulator")};
  }

  ServiceState state;
  if (document.contains("gateways_created") && document["gateways_created"].is_number_unsigned()) {
    state.gatewaysCreated = document["gateways_created"].get<std::uint64_t>();
  }
  if (!document.contains("spaces") || !document["spaces"].is_object()) {
    return {{}, util::Error("the state file has no \"spaces\" object")};
  }
  for (const auto& [project, stored] : document["spaces"].items()) {
    // operator[] makes the space before it is read, so a project stored as {} still exists after
    // loading, with four empty collections.
    if (util::Error problem = readSpace(stored, state.spaces[project])) {
      return {{}, util::Error("the state file is damaged: " + problem.text())};
    }
  }
  return {std::move(state), {}};
}

}  // namespace emulator
