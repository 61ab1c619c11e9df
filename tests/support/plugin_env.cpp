#include "support/plugin_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

namespace testsupport {

PluginEnv::PluginEnv() {
  root = makeTempDir();
  home = root + "/home";
  bin = root + "/bin";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(bin);
  writeCf(std::string("if [ \"$1\" = oauth-token ]; then echo \"bearer ") + kToken + "\"; exit 0; fi\nexit 1\n");
  writeSession("space-guid-1", "dev");
  env = {
      {"PATH", bin + ":/usr/bin:/bin"}, {"HOME", home}, {"CIRRANE_HOME", home}, {"CF_HOME", home}, {"LANG", "C"},
  };
  secrets_.push_back(kToken);
}

PluginEnv::~PluginEnv() {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

void PluginEnv::writeCf(const std::string& scriptBody) {
  // Records what the child saw, then runs the given body.
  std::string script = "#!/bin/sh\nprintf 'CF_TRACE=%s\\nCF_COLOR=%s\\n' \"$CF_TRACE\" \"$CF_COLOR\" > '" + root +
                       "/cf-env.txt'\n" + scriptBody;
  writeFile(bin + "/cf", script, 0755);
}

std::string PluginEnv::cfEnvironment() const { return readFile(root + "/cf-env.txt"); }

void PluginEnv::writeSession(const std::string& spaceGuid, const std::string& spaceName, const std::string& target,
                             int version) {
  std::string json = "{\n  \"ConfigVersion\": " + std::to_string(version) + ",\n  \"Target\": \"" + target +
                     "\",\n  \"ApiVersion\": \"2.75.0\",\n  \"AccessToken\": \"bearer stored.token.value\",\n"
                     "  \"OrganizationFields\": {\"Guid\": \"org-guid\", \"Name\": \"org\"},\n"
                     "  \"SpaceFields\": {\"Guid\": \"" +
                     spaceGuid + "\", \"Name\": \"" + spaceName + "\", \"AllowSSH\": true}\n}";
  writeFile(home + "/.cf/config.json", json);
}

namespace {

// The pre-shared keys given on a command line ("-k VALUE", "--k=VALUE", ...).
std::vector<std::string> keysInArguments(const std::vector<std::string>& args) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-k" || a == "--k") && i + 1 < args.size()) {
      keys.push_back(args[i + 1]);
    } else if (a.rfind("-k=", 0) == 0 || a.rfind("--k=", 0) == 0) {
      keys.push_back(a.substr(a.find('=') + 1));
    }
  }
  // An empty or one-letter value would match anywhere and proves nothing.
  std::erase_if(keys, [](const std::string& k) { return k.size() < 4; });
  return keys;
}

// Where the trace goes when the setting names a file.
std::string traceFile(const std::map<std::string, std::string>& env, const std::string& cwdHint) {
  auto it = env.find("CIRRANE_TRACE");
  if (it == env.end() || it->second.empty()) return "";
  std::string lower;
  for (char c : it->second) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true" || lower == "false") return "";
  return it->second[0] == '/' ? it->second : cwdHint + "/" + it->second;
}

}  // namespace

ProcessResult PluginEnv::run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv,
                             const ProcessControl& control) {
  return runVia({}, args, extraEnv, control);
}

ProcessResult PluginEnv::runBounded(const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& extraEnv, unsigned long long addressSpace,
                                    const ProcessControl& control) {
  std::vector<std::string> launcher = {"/usr/bin/timeout", "-s", "KILL", "120"};
  if (!kUnderAddressSanitizer)
    launcher.insert(launcher.end(), {"/usr/bin/prlimit", "--as=" + std::to_string(addressSpace), "--"});
  return runVia(launcher, args, extraEnv, control);
}

ProcessResult PluginEnv::runVia(const std::vector<std::string>& launcher, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& extraEnv, const ProcessControl& control) {
  std::map<std::string, std::string> all = env;
  for (const auto& [k, v] : extraEnv) all[k] = v;
  std::vector<std::string> command = launcher;
  command.push_back(CIRRANE_VPN_EXE);
  command.insert(command.end(), args.begin(), args.end());
  ProcessResult r = runProcess(command.front(), {command.begin() + 1, command.end()}, all, "", control);

  std::vector<std::string> secrets = secrets_;
  for (auto& key : keysInArguments(args)) secrets.push_back(std::move(key));
  // Every place a run can write to: its outputs, a trace file, and the settings files in
  // its home.
  std::vector<std::pair<std::string, std::string>> written = {{"stdout", r.out}, {"stderr", r.err}};
  std::error_code ec;
  const std::string trace = traceFile(all, std::filesystem::current_path(ec).string());
  if (!trace.empty() && std::filesystem::is_regular_file(trace, ec)) written.emplace_back(trace, readFile(trace));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, ec)) {
    if (entry.is_regular_file(ec)) written.emplace_back(entry.path().string(), readFile(entry.path().string()));
  }
  for (const auto& secret : secrets) {
    for (const auto& [where, text] : written) {
      if (where == "stdout" &&
          std::find(allowedOnStdout_.begin(), allowedOnStdout_.end(), secret) != allowedOnStdout_.end()) {
        continue;
      }
      EXPECT_EQ(text.find(secret), std::string::npos) << "secret in " << where << ": " << secret;
    }
  }
  return r;
}

}  // namespace testsupport
