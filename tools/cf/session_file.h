#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "util/error.h"

namespace cf {

using Json = nlohmann::ordered_json;

// $CF_HOME/.cf/config.json when CF_HOME is set and not empty, else the same below the
// home directory ($HOME, or the password database when HOME is unset or empty).
std::filesystem::path sessionFilePath();

// The session; nothing when there is no file, an error when the file is unusable.
util::Result<std::optional<Json>> readSession(const std::filesystem::path& path);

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
util::Error writeSession(const std::filesystem::path& path, const Json& session);

}  // namespace cf
