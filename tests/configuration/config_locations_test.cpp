/*
 * Checks which paths are derived from environment variables and how paths are joined and cleaned.
 * The variables are put into a util::Environment by locationVariables, so the process environment
 * stays untouched and rows cannot influence one another. The results are compared as text, and no
 * files are created. Where HOME is missing, the expected path comes from passwdHome.
 */
#include "configuration/config_locations.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "util/environment.h"

namespace {

using configuration::CfConfigFilePath;
using configuration::ConfigDir;
using configuration::ConfigFilePath;
using configuration::PluginDir;
using configuration::PluginRepoDir;
using configuration::UserHomeDir;

// Looks up the effective user and gives an empty string when there is no entry or no directory in
// it. The record belongs to the C library and a later lookup may overwrite it, so the path is
// returned as a copy.
std::string passwdHome() {
  struct passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Every variable the locations may read; std::nullopt leaves one unset.
util::Environment locationVariables(const std::optional<std::string>& cirraneHome,
                                    const std::optional<std::string>& home,
                                    const std::optional<std::string>& cfHome = std::nullopt) {
  util::Environment environment;
  if (cirraneHome) environment.set("CIRRANE_HOME", *cirraneHome);
  if (home) environment.set("HOME", *home);
  if (cfHome) environment.set("CF_HOME", *cfHome);
  // The Windows rule is not used on this platform; values here must change nothing.
  environment.set("HOMEDRIVE", "C:").set("HOMEPATH", "\\Users\\win").set("USERPROFILE", "/from/userprofile");
  return environment;
}

TEST(ConfigLocationsTest, HostFilesBelowCirraneHomeOrHome) {
  struct Case {
    const char* name;
    std::optional<std::string> cirraneHome;
    std::optional<std::string> home;
    const char* configDir;
  };
  // A nonempty CIRRANE_HOME wins over HOME, and .cirrane is appended to either. Cleaning works on
  // the text: in /srv/./x/../ch the dot is dropped, then x together with the .. after it, which
  // leaves /srv/ch. A value of . disappears in the same way, so the result is .cirrane and not
  // ./.cirrane.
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
    const util::Environment env = locationVariables(c.cirraneHome, c.home);
    const std::string dir = c.configDir;
    EXPECT_EQ(ConfigDir(env), dir);
    EXPECT_EQ(ConfigFilePath(env), dir + "/config.json");
    EXPECT_EQ(PluginRepoDir(env), dir + "/plugins");
    EXPECT_EQ(PluginDir("vpn", env), dir + "/plugins/vpn");
  }
}

TEST(ConfigLocationsTest, PluginDirUsesTheNameUnchanged) {
  const util::Environment env = locationVariables("/c", "/h");
  EXPECT_EQ(PluginDir("My Plug-in", env), "/c/.cirrane/plugins/My Plug-in");
  // An empty name adds no path element, so the result has no trailing slash.
  EXPECT_EQ(PluginDir("", env), PluginRepoDir(env));
}

// Without HOME the home directory is the password database's entry for the user, never
// the Windows variables.
TEST(ConfigLocationsTest, MissingHomeFallsBackToThePasswordDatabase) {
  const std::string pw = passwdHome();
  // A user without an entry gives a relative .cirrane, so the test also holds on a machine where
  // the lookup finds nothing.
  const std::string wantDir = pw.empty() ? ".cirrane" : configuration::joinPath({pw, ".cirrane"});
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(home ? "HOME empty" : "HOME unset");
    const util::Environment env = locationVariables(std::nullopt, home);
    EXPECT_EQ(UserHomeDir(env), pw);
    EXPECT_EQ(ConfigDir(env), wantDir);
    EXPECT_EQ(CfConfigFilePath(env), configuration::joinPath({pw, ".cf", "config.json"}));
  }
}

TEST(ConfigLocationsTest, HomeComesFromHomeNotFromWindowsVariables) {
  // locationVariables also sets USERPROFILE, so a result of /from/userprofile would show that the
  // Windows rule was applied.
  EXPECT_EQ(UserHomeDir(locationVariables(std::nullopt, "/home/u")), "/home/u");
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
    // CIRRANE_HOME is set in each row, so both rules are seen side by side: CF_HOME moves the
    // session file while the host's file stays below /ch.
    const util::Environment env = locationVariables("/ch", "/home/u", c.cfHome);
    EXPECT_EQ(CfConfigFilePath(env), c.want);
    EXPECT_EQ(ConfigFilePath(env), "/ch/.cirrane/config.json") << "CF_HOME must not move the host's files";
  }
}

TEST(ConfigLocationsTest, CirraneHomeDoesNotMoveTheCloudSessionFile) {
  // Without CF_HOME the session file falls back to HOME, even though CIRRANE_HOME names another
  // directory.
  EXPECT_EQ(CfConfigFilePath(locationVariables("/ch", "/home/u")), "/home/u/.cf/config.json");
}

TEST(JoinPathTest, JoinsAndCleans) {
  using configuration::cleanPath;
  using configuration::joinPath;
  // Empty elements are skipped; joined with a slash, this one would turn the relative path into
  // /.cirrane.
  EXPECT_EQ(joinPath({"", ".cirrane"}), ".cirrane");
  // With nothing left to join the result is empty, unlike cleanPath, which gives a dot for a/..
  // below.
  EXPECT_EQ(joinPath({"", ""}), "");
  // A slash at the start of a later element does not restart the path at the root.
  EXPECT_EQ(joinPath({"/a/", "/b", "c/"}), "/a/b/c");
  EXPECT_EQ(joinPath({"/a", "..", "b"}), "/b");
  EXPECT_EQ(cleanPath("a//b/./c/.."), "a/b");
  // There is nothing above the root, so .. is dropped there, while a relative path keeps a leading
  // one. In a/../.. the first .. cancels a and the second remains.
  EXPECT_EQ(cleanPath("/.."), "/");
  EXPECT_EQ(cleanPath("../../a"), "../../a");
  EXPECT_EQ(cleanPath("a/../.."), "..");
  EXPECT_EQ(cleanPath("a/.."), ".");
  EXPECT_EQ(cleanPath("/"), "/");
}

}  // namespace
