#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/environment.h"

namespace configuration {

// Joins path elements with the system's separator and cleans the result: repeated
// separators collapse, "." elements vanish, ".." removes the element before it; empty
// elements are skipped (platform/paths.h has the rules of each system).
std::string joinPath(std::initializer_list<std::string_view> elements);
std::string cleanPath(std::string_view path);

// Every location below is computed from the environment it is given, never from the
// process's own.

// The user's home as the system defines it (platform::homeDirectory): on POSIX HOME, or
// the password database entry of the effective user when HOME is unset or empty; on
// Windows HOMEDRIVE and HOMEPATH, else USERPROFILE. May be empty.
std::string UserHomeDir(const util::Environment& environment);
// CIRRANE_HOME (or the home directory) joined with ".cirrane".
std::string ConfigDir(const util::Environment& environment);
std::string ConfigFilePath(const util::Environment& environment);
std::string PluginRepoDir(const util::Environment& environment);
std::string PluginDir(std::string_view pluginName, const util::Environment& environment);
// The cloud session file: CF_HOME (or the home directory) joined with ".cf/config.json".
std::string CfConfigFilePath(const util::Environment& environment);

}  // namespace configuration
