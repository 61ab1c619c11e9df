#include "plugin/plugin_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/decode.h"
#include "plugin/plugin_config.h"
#include "support/temp_dir.h"
#include "util/environment.h"

namespace {

using testsupport::TempDir;

// Two homes for the host's files and two for the cloud session, each telling which one
// was read: HOME and CIRRANE_HOME hold host files with different locales, HOME and
// CF_HOME session files with different targets.
void writeHomes(const TempDir& dir) {
  dir.write("home/.cirrane/config.json", R"({"Locale":"de_DE"})");
  dir.write("ch/.cirrane/config.json", R"({"Locale":"fr_FR"})");
  dir.write("home/.cf/config.json", R"({"ConfigVersion":3,"Target":"https://api.home.test"})");
  dir.write("cf/.cf/config.json", R"({"ConfigVersion":3,"Target":"https://api.cf.test"})");
}

// Every location comes from the environment the context is made with.
TEST(PluginContextTest, FindsItsFilesThroughTheGivenEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> cirraneHome;  // below the temporary directory
    std::optional<std::string> cfHome;
    const char* pluginDir;
    const char* locale;
    const char* target;
  };
  const Case cases[] = {
      {"HOME alone", std::nullopt, std::nullopt, "home/.cirrane/plugins/vpn", "de_DE", "https://api.home.test"},
      {"CIRRANE_HOME moves the host's files, not the session", "ch", std::nullopt, "ch/.cirrane/plugins/vpn", "fr_FR",
       "https://api.home.test"},
      {"CF_HOME moves the session only", std::nullopt, "cf", "home/.cirrane/plugins/vpn", "de_DE",
       "https://api.cf.test"},
      {"both", "ch", "cf", "ch/.cirrane/plugins/vpn", "fr_FR", "https://api.cf.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeHomes(dir);
    util::Environment environment;
    environment.set("HOME", dir.at("home"));
    if (c.cirraneHome) environment.set("CIRRANE_HOME", dir.at(*c.cirraneHome));
    if (c.cfHome) environment.set("CF_HOME", dir.at(*c.cfHome));
    const std::string storeFile = std::string(c.pluginDir) + "/config.json";

    auto context = plugin::NewPluginContext("vpn", environment);
    EXPECT_FALSE(dir.exists(c.pluginDir)) << "making the context touches no file";

    EXPECT_EQ(context->PluginDirectory(), dir.at(c.pluginDir));
    EXPECT_EQ(context->Locale(), c.locale);
    EXPECT_EQ(context->ApiEndpoint(), c.target);
    EXPECT_FALSE(context->PluginConfig().Set("seen", json::Value(true)));
    EXPECT_EQ(dir.read(storeFile), "{\n  \"seen\": true\n}");
  }
}

}  // namespace
