/*
 * Finds, reads, builds and writes the JSON document that carries a login from one run to the next.
 * The path comes from the environment; readSession turns the file into a Json value, and
 * accessTokenOf takes the bare token out of it. newSession and clearedSession make the values
 * meant for writeSession. No state is kept here between calls, so a caller hands the document from
 * one step to the next.
 */
#include "session_file.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"

namespace cf {
namespace {

constexpr int sessionVersion = 3;
constexpr std::string_view bearerPrefix = "bearer ";

// getenv gives null for an unset variable, which std::string cannot be built from. Mapping it to
// empty text makes unset and empty the same case.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The home directory by the system's rule, as the plug-in finds it.
std::filesystem::path homeDirectory() {
  return platform::homeDirectory([](std::string_view name) { return environment(std::string(name).c_str()); });
}

Json organizationFields(const std::string& guid, const std::string& name) {
  return Json{{"Guid", guid},
              {"Name", name},
              {"QuotaDefinition",
               {{"guid", ""},
                {"name", ""},
                {"memory_limit", 0},
                {"instance_memory_limit", 0},
                {"total_routes", 0},
                {"total_services", 0},
                {"non_basic_services_allowed", false}}}};
}

Json spaceFields(const std::string& guid, const std::string& name) {
  return Json{{"Guid", guid}, {"Name", name}, {"AllowSSH", false}};
}

}  // namespace

std::filesystem::path sessionFilePath() {
  std::string cfHome = environment("CF_HOME");
  std::filesystem::path base = cfHome.empty() ? homeDirectory() : std::filesystem::path(cfHome);
  return base / ".cf" / "config.json";
}

util::Result<std::optional<Json>> readSession(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  auto text = platform::readWholeFile(path.string());
  if (text.err) return {std::nullopt, util::Error("cannot read " + path.string(), text.err.cause())};
  // The last argument turns exceptions off: malformed text gives a discarded value, tested on the
  // next line.
  Json session = Json::parse(text.value, nullptr, false);
  if (session.is_discarded() || !session.is_object()) {
    return {std::nullopt, util::Error(path.string() + " is not a JSON object")};
  }
  return {std::move(session), {}};
}

std::string accessTokenOf(const Json& session) {
  auto version = session.find("ConfigVersion");
  if (version == session.end() || *version != sessionVersion) return "";
  auto stored = session.find("AccessToken");
  // The type is checked first because get would throw on a number or a list.
  if (stored == session.end() || !stored->is_string()) return "";
  std::string token = stored->get<std::string>();
  // The size test keeps std::equal from reading past a shorter token. Case is ignored on the
  // stored side: "Bearer abc" gives "abc", and "bearer " alone gives an empty token.
  if (token.size() >= bearerPrefix.size() &&
      std::equal(bearerPrefix.begin(), bearerPrefix.end(), token.begin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    token.erase(0, bearerPrefix.size());
  }
  return token;
}

// Json keeps insertion order, so the order of these assignments is the order of the members in the
// file.
Json newSession(const LoginDetails& details) {
  Json session = Json::object();
  session["ConfigVersion"] = sessionVersion;
  session["Target"] = details.api;
  session["ApiVersion"] = "2.75.0";
  session["AuthorizationEndpoint"] = "";
  session["LoggregatorEndPoint"] = "";
  session["UaaEndpoint"] = "";
  // The scheme word is added without a check, so details.token must come without it.
  session["AccessToken"] = std::string(bearerPrefix) + details.token;
  session["RefreshToken"] = "";
  session["OrganizationFields"] = organizationFields(details.orgGuid, details.org);
  session["SpaceFields"] = spaceFields(details.spaceGuid, details.space);
  return session;
}

// Works on its own copy. Assigning to a member that exists keeps its place, and members not named
// here, such as Target, survive.
Json clearedSession(Json session) {
  session["AccessToken"] = "";
  session["RefreshToken"] = "";
  session["OrganizationFields"] = organizationFields("", "");
  session["SpaceFields"] = spaceFields("", "");
  return session;
}

util::Error writeSession(const std::filesystem::path& path, const Json& session) {
  // With the replace handler, bytes that are not valid UTF-8 become a replacement character; the
  // default handler would throw.
  return platform::replaceFileAtomically(path.string(),
                                         session.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace cf
