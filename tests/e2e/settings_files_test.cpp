// Settings files whose place holds something that is not a regular file: a FIFO nobody
// writes to, a link to a device that never ends. Every run ends promptly and treats the
// file as unreadable; none hangs or runs out of memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::ProcessResult;
using testsupport::TestServer;

namespace {

const std::string kListing = R"({"ikepolicies":[{"name":"office","description":"Head office"}]})";

struct OddFile {
  std::string label;
  std::function<void(const std::string& path)> make;
};

class OddSettingsFile : public ::testing::TestWithParam<OddFile> {
 protected:
  // Puts the odd file in the place of the settings file at `relative` below the home.
  void replace(PluginEnv& world, const std::string& relative) {
    const std::string path = world.home + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ::unlink(path.c_str());
    GetParam().make(path);
  }

  // A listing against a service that answers it, in a run that is killed if it hangs.
  ProcessResult listIkes(PluginEnv& world) {
    service_.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, kListing));
    return world.runBounded({"ikes"}, {{"CF_VPN_ENDPOINT", service_.url()}});
  }

  TestServer service_;
};

// The host's settings are read at start for the locale only, which ignores every error:
// the command runs as with a file that cannot be read, and the metadata answer is whole.
TEST_P(OddSettingsFile, HostSettingsAreIgnored) {
  PluginEnv normal;
  const ProcessResult expected = normal.run({"SendMetadata"});
  PluginEnv world;
  replace(world, ".cirrane/config.json");

  ProcessResult metadata = world.runBounded({"SendMetadata"});
  EXPECT_EQ(metadata.status, 0) << metadata.err;
  EXPECT_EQ(metadata.out, expected.out);
  EXPECT_EQ(metadata.err, "");

  ProcessResult r = listIkes(world);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Getting ikes in space dev...");
  EXPECT_NE(r.out.find("office"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(service_.count(), 1u);
}

// The session cannot be read: the run ends with the configuration error before anything
// is sent. The metadata answer does not need the session.
TEST_P(OddSettingsFile, SessionIsAConfigurationError) {
  PluginEnv world;
  replace(world, ".cf/config.json");

  ProcessResult metadata = world.runBounded({"SendMetadata"});
  EXPECT_EQ(metadata.status, 0) << metadata.err;
  EXPECT_EQ(metadata.out.rfind("{\"Name\":\"vpn\",", 0), 0u) << metadata.out;

  ProcessResult r = listIkes(world);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "Configuration error: read " + world.home + "/.cf/config.json: not a regular file\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(service_.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddSettingsFile,
    ::testing::Values(OddFile{"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
                      OddFile{"link_to_an_endless_device",
                              [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }}),
    [](const ::testing::TestParamInfo<OddFile>& info) { return info.param.label; });

}  // namespace
