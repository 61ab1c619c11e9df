#include "configuration/config_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "util/environment.h"

namespace configuration {
namespace {

std::string env(const char* name) { return util::startEnvironment().get(name); }

}  // namespace

std::string cleanPath(std::string_view path) {
  if (path.empty()) return "";
  bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view e : elements) {
    if (e.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += e;
  }
  if (joined.empty()) return "";
  return cleanPath(joined);
}

std::string UserHomeDir() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return "";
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
