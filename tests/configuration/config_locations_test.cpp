#include "configuration/config_locations.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace {

using configuration::CfConfigFilePath;
using configuration::ConfigDir;
using configuration::ConfigFilePath;
using configuration::PluginDir;
using configuration::PluginRepoDir;
using configuration::UserHomeDir;
using testsupport::ScopedEnv;

std::string passwdHome() {
  struct passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Every variable the locations may read, set for one test and put back afterwards.
struct Environment {
  Environment(std::optional<std::string> cirraneHome, std::optional<std::string> home,
              std::optional<std::string> cfHome = std::nullopt)
      : cirraneHome_("CIRRANE_HOME", std::move(cirraneHome)),
        home_("HOME", std::move(home)),
        cfHome_("CF_HOME", std::move(cfHome)),
        // The Windows rule is not used on this platform; values here must change nothing.
        homeDrive_("HOMEDRIVE", "C:"),
        homePath_("HOMEPATH", "\\Users\\win"),
        userProfile_("USERPROFILE", "/from/userprofile") {}
  ScopedEnv cirraneHome_, home_, cfHome_, homeDrive_, homePath_, userProfile_;
};

TEST(ConfigLocationsTest, HostFilesBelowCirraneHomeOrHome) {
  struct Case {
    const char* name;
    std::optional<std::string> cirraneHome;
    std::optional<std::string> home;
    const char* configDir;
  };
  const Case cases[] = {
      {"CIRRANE_HOME names the parent of .cirrane", "/srv/ch", "/home/u", "/srv/ch/.cirrane"},
      {"trailing slash makes no difference", "/srv/ch/", "/home/u", "/srv/ch/.cirrane"},
      {"repeated separators collapse", "//srv///ch//", "/home/u", "/srv/ch/.cirrane"},
      {"dot elements are cleaned", "/srv/./x/../ch", "/home/u", "/srv/ch/.cirrane"},
      {"relative CIRRANE_HOME stays relative", "rel/dir", "/home/u", "rel/dir/.cirrane"},
      {"CIRRANE_HOME of . gives the relative .cirrane", ".", "/home/u", ".cirrane"},
      {"empty CIRRANE_HOME counts as unset", "", "/home/u", "/home/u/.cirrane"},
      {"unset CIRRANE_HOME uses HOME", std::nullopt, "/home/u", "/home/u/.cirrane"},
      {"HOME with trailing slash", std::nullopt, "/home/u/", "/home/u/.cirrane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env(c.cirraneHome, c.home);
    const std::string dir = c.configDir;
    EXPECT_EQ(ConfigDir(), dir);
    EXPECT_EQ(ConfigFilePath(), dir + "/config.json");
    EXPECT_EQ(PluginRepoDir(), dir + "/plugins");
    EXPECT_EQ(PluginDir("vpn"), dir + "/plugins/vpn");
  }
}

TEST(ConfigLocationsTest, PluginDirUsesTheNameUnchanged) {
  Environment env("/c", "/h");
  EXPECT_EQ(PluginDir("My Plug-in"), "/c/.cirrane/plugins/My Plug-in");
  EXPECT_EQ(PluginDir(""), PluginRepoDir());
}

// Without HOME the home directory is the password database's entry for the user, never
// the Windows variables.
TEST(ConfigLocationsTest, MissingHomeFallsBackToThePasswordDatabase) {
  const std::string pw = passwdHome();
  const std::string wantDir = pw.empty() ? ".cirrane" : configuration::joinPath({pw, ".cirrane"});
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
    Environment env(std::nullopt, home);
    EXPECT_EQ(UserHomeDir(), pw);
    EXPECT_EQ(ConfigDir(), wantDir);
    EXPECT_EQ(CfConfigFilePath(), configuration::joinPath({pw, ".cf", "config.json"}));
  }
}

TEST(ConfigLocationsTest, HomeComesFromHomeNotFromWindowsVariables) {
  Environment env(std::nullopt, "/home/u");
  EXPECT_EQ(UserHomeDir(), "/home/u");
}

TEST(ConfigLocationsTest, CloudSessionFileBelowCfHomeOrHome) {
  struct Case {
    const char* name;
    std::optional<std::string> cfHome;
    const char* want;
  };
  const Case cases[] = {
      {"CF_HOME set", "/cf", "/cf/.cf/config.json"},
      {"CF_HOME with trailing slash", "/cf/", "/cf/.cf/config.json"},
      {"CF_HOME empty counts as unset", "", "/home/u/.cf/config.json"},
      {"CF_HOME unset", std::nullopt, "/home/u/.cf/config.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Environment env("/ch", "/home/u", c.cfHome);
    EXPECT_EQ(CfConfigFilePath(), c.want);
    EXPECT_EQ(ConfigFilePath(), "/ch/.cirrane/config.json") << "CF_HOME must not move the host's files";
  }
}

TEST(ConfigLocationsTest, CirraneHomeDoesNotMoveTheCloudSessionFile) {
  Environment env("/ch", "/home/u");
  EXPECT_EQ(CfConfigFilePath(), "/home/u/.cf/config.json");
}

TEST(JoinPathTest, JoinsAndCleans) {
  using configuration::cleanPath;
  using configuration::joinPath;
  EXPECT_EQ(joinPath({"", ".cirrane"}), ".cirrane");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"/a/", "/b", "c/"}), "/a/b/c");
  EXPECT_EQ(joinPath({"/a", "..", "b"}), "/b");
  EXPECT_EQ(cleanPath("a//b/./c/.."), "a/b");
  EXPECT_EQ(cleanPath("/.."), "/");
  EXPECT_EQ(cleanPath("../../a"), "../../a");
  EXPECT_EQ(cleanPath("a/../.."), "..");
  EXPECT_EQ(cleanPath("a/.."), ".");
  EXPECT_EQ(cleanPath("/"), "/");
}

}  // namespace
