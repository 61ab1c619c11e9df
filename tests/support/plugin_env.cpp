#include "support/plugin_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string makeTempDir() {
  std::string tmpl = "/tmp/cirrane-vpn-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return tmpl;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

PluginEnv::PluginEnv() {
  root = makeTempDir();
  home = root + "/home";
  bin = root + "/bin";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(bin);
  writeCf(std::string("if [ \"$1\" = oauth-token ]; then echo \"bearer ") + kToken + "\"; exit 0; fi\nexit 1\n");
  writeSession("space-guid-1", "dev");
  env = {
      {"PATH", bin + ":/usr/bin:/bin"},
      {"HOME", home},
      {"CIRRANE_HOME", home},
      {"CF_HOME", home},
      {"LANG", "C"},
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
  writeFile(bin + "/cf", script);
  chmod((bin + "/cf").c_str(), 0755);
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

ProcessResult PluginEnv::run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv) {
  std::map<std::string, std::string> all = env;
  for (const auto& [k, v] : extraEnv) all[k] = v;
  ProcessResult r = runProcess(CIRRANE_VPN_EXE, args, all);
  for (const auto& secret : secrets_) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << "secret on stdout: " << secret;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << "secret on stderr: " << secret;
  }
  return r;
}

}  // namespace testsupport
