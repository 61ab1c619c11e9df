#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace cf {

using Json = nlohmann::ordered_json;

// $CF_HOME/.cf/config.json when CF_HOME is set and not empty, else the same below the
// home directory ($HOME, or the password database when HOME is unset or empty).
std::filesystem::path sessionFilePath();

struct SessionRead {
  bool exists = false;
  std::optional<Json> document;  // absent when the file is missing or unusable
  std::string problem;           // why an existing file is unusable
};

SessionRead readSession(const std::filesystem::path& path);

// The token without its "bearer " scheme word; empty when the session holds none or is
// of another version.
std::string accessTokenOf(const Json& session);

struct LoginDetails {
  std::string api;
  std::string token;
  std::string org;
  std::string orgGuid;
  std::string space;
  std::string spaceGuid;
};

Json newSession(const LoginDetails& details);
// The session with token, organisation and space emptied, as after a logout.
Json clearedSession(Json session);

// Written indented like the real file, atomically, 0600 in a 0700 folder.
std::optional<std::string> writeSession(const std::filesystem::path& path, const Json& session);

}  // namespace cf
