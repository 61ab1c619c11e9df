#include "configuration/config_locations.h"

#include "platform/paths.h"
#include "util/environment.h"

namespace configuration {
namespace {

std::string env(const char* name) { return util::startEnvironment().get(name); }

}  // namespace

std::string cleanPath(std::string_view path) { return platform::cleanPath(path); }

std::string joinPath(std::initializer_list<std::string_view> elements) { return platform::joinPath(elements); }

std::string UserHomeDir() {
  return platform::homeDirectory([](std::string_view name) { return util::startEnvironment().get(name); });
}

std::string ConfigDir() {
  std::string base = env("CIRRANE_HOME");
  if (base.empty()) base = UserHomeDir();
  return joinPath({base, ".cirrane"});
}

std::string ConfigFilePath() { return joinPath({ConfigDir(), "config.json"}); }

std::string PluginRepoDir() { return joinPath({ConfigDir(), "plugins"}); }

std::string PluginDir(std::string_view pluginName) { return joinPath({PluginRepoDir(), pluginName}); }

std::string CfConfigFilePath() {
  std::string base = env("CF_HOME");
  if (base.empty()) base = UserHomeDir();
  return joinPath({base, ".cf", "config.json"});
}

}  // namespace configuration
