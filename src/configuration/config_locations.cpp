/*
 * Works out where the configuration, the plug-ins and the cloud session live, from the given
 * environment alone. The functions build on each other: PluginDir extends PluginRepoDir, which
 * extends ConfigDir, so a change of base moves them together.
 */
#include "configuration/config_locations.h"

#include "platform/paths.h"

namespace configuration {

std::string cleanPath(std::string_view path) { return platform::cleanPath(path); }

std::string joinPath(std::initializer_list<std::string_view> elements) { return platform::joinPath(elements); }

std::string UserHomeDir(const util::Environment& environment) {
  return platform::homeDirectory([&environment](std::string_view name) { return environment.get(name); });
}

std::string ConfigDir(const util::Environment& environment) {
  std::string base = environment.get("CIRRANE_HOME");
  // An empty CIRRANE_HOME counts as unset. With "/work" on POSIX the configuration file becomes
  // "/work/.cirrane/config.json".
  if (base.empty()) base = UserHomeDir(environment);
  return joinPath({base, ".cirrane"});
}

std::string ConfigFilePath(const util::Environment& environment) {
  return joinPath({ConfigDir(environment), "config.json"});
}

std::string PluginRepoDir(const util::Environment& environment) {
  return joinPath({ConfigDir(environment), "plugins"});
}

std::string PluginDir(std::string_view pluginName, const util::Environment& environment) {
  return joinPath({PluginRepoDir(environment), pluginName});
}

std::string CfConfigFilePath(const util::Environment& environment) {
  // CF_HOME is looked up apart from CIRRANE_HOME, so moving one leaves the other file in place.
  std::string base = environment.get("CF_HOME");
  if (base.empty()) base = UserHomeDir(environment);
  return joinPath({base, ".cf", "config.json"});
}

}  // namespace configuration
