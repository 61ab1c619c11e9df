// The host configuration file when plug-in runs start together or cannot write it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "configuration/core_config.h"
#include "json/decode.h"
#include "support/plugin_env.h"

using testsupport::PluginEnv;
using testsupport::ProcessResult;

namespace {

// Whether the host configuration in `home` is one whole, valid settings document.
::testing::AssertionResult isWholeHostFile(const std::string& home) {
  const std::string text = testsupport::readFile(home + "/.cirrane/config.json");
  json::OrderedValue doc;
  if (util::Error err = json::decode(text, doc)) return ::testing::AssertionFailure() << err.text() << ":\n" << text;
  configuration::CirraneConfigData data;
  if (util::Error err = configuration::decodeCirraneConfig(doc, data))
    return ::testing::AssertionFailure() << err.text();
  if (!data.PluginRepos || data.PluginRepos->size() != 1) return ::testing::AssertionFailure() << text;
  return ::testing::AssertionSuccess();
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(HostConfiguration, TwoRunsStartingTogetherLeaveOneValidFile) {
  for (int round = 0; round < 5; ++round) {
    PluginEnv world;
    ProcessResult results[2];
    std::thread first([&] { results[0] = world.run({"ikes", "-pd"}); });
    std::thread second([&] { results[1] = world.run({"ikes", "-pd"}); });
    first.join();
    second.join();
    for (const auto& r : results) EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(isWholeHostFile(world.home)) << "round " << round;
    EXPECT_EQ(namesIn(world.home + "/.cirrane"), std::vector<std::string>{"config.json"}) << "round " << round;
  }
}

// Under a file-size limit too small for the new host configuration, creating it fails
// like any other write: the run is not killed by the limit, goes on with the defaults
// (the start-up load does not depend on the file), and leaves neither a cut-off file
// nor a temporary one behind.
TEST(HostConfiguration, FileSizeLimitOnCreationLeavesNoCutOffFile) {
  PluginEnv world;
  auto r =
      testsupport::runProcess("/usr/bin/prlimit", {"--fsize=100", "--", CIRRANE_VPN_EXE, "ikes", "-pd"}, world.env);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  -service-endpoint string\n"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(world.home + "/.cirrane/config.json"));
  EXPECT_TRUE(namesIn(world.home + "/.cirrane").empty());
}

}  // namespace
