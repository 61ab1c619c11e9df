// With --state the resources survive a restart; a file that is not a state file is
// never overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "atomic_file.h"
#include "emulator_process.h"

namespace emulator_test {
namespace {

unsigned permissionsOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(PersistenceTest, ResourcesSurviveARestart) {
  test_support::TempDir dir;
  const auto stateFile = dir / "new-folder" / "state.json";
  Json gatewaysBefore;
  Json connectionBefore;
  {
    RunningEmulator first({"--state", stateFile.string()});
    ASSERT_NE(first.port(), 0) << first.log();
    ServiceClient client(first.port());
    ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201);
    ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw2"})").status, 201);
    ASSERT_EQ(client.remove("/v3/vpns/gateways?name=gw2").status, 200);
    ASSERT_EQ(client.post("/v3/vpns/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})").status,
              201);
    connectionBefore = client
                           .post("/v3/vpns/connections", R"({"name": "c1", "psk": "k", "customer_gateway": "203.0.113.7",
                                  "gateway_name": "gw1", "ikepolicy_name": "ike1", "dpd": {}})")
                           .json;
    ASSERT_EQ(client.inProject("space-b").post("/v3/vpns/gateways", R"({"name": "b-gw"})").status, 201);
    gatewaysBefore = client.get("/v3/vpns/gateways").json;
    EXPECT_EQ(first.stop(), 0) << "SIGTERM ends the emulator cleanly";
  }
  EXPECT_EQ(permissionsOf(stateFile), 0600u);
  EXPECT_EQ(permissionsOf(stateFile.parent_path()), 0700u);

  RunningEmulator second({"--state", stateFile.string()});
  ASSERT_NE(second.port(), 0) << second.log();
  ServiceClient client(second.port());
  EXPECT_EQ(client.get("/v3/vpns/gateways").json, gatewaysBefore);
  Json connection = client.get("/v3/vpns/connections?name=c1").json;
  EXPECT_EQ(connection["id"], connectionBefore["id"]);
  EXPECT_EQ(connection["ikepolicy_id"], connectionBefore["ikepolicy_id"]);
  EXPECT_EQ(connection["status"], "ACTIVE") << "the first read after creation, even after a restart";
  EXPECT_EQ(client.inProject("space-b").get("/v3/vpns/gateways?name=b-gw").status, 200);
  // The links still hold: the policy is pinned by the reloaded connection.
  EXPECT_EQ(client.remove("/v3/vpns/ikepolicies?name=ike1").status, 409);
  // Addresses are never handed out twice, not even after a restart or a deletion.
  EXPECT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw3"})").json["gateway_ip"], "198.51.100.4");
}

TEST(PersistenceTest, AMissingFolderIsAnnouncedAtStartAndMadeWithTheFirstChange) {
  test_support::TempDir dir;
  const auto folder = dir / "typo" / "inner";
  RunningEmulator emulator({"--state", (folder / "state.json").string()});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  EXPECT_NE(emulator.log().find("the folder " + folder.string() + " does not exist yet"), std::string::npos)
      << emulator.log();
  ServiceClient client(emulator.port());
  ASSERT_EQ(client.get("/v3/vpns/gateways").status, 200);
  EXPECT_FALSE(std::filesystem::exists(folder)) << "a read changes nothing";
  ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201);
  EXPECT_EQ(permissionsOf(folder), 0700u);
  EXPECT_EQ(permissionsOf(dir / "typo"), 0700u);
}

TEST(PersistenceTest, AnExistingFolderIsNotAnnounced) {
  test_support::TempDir dir;
  RunningEmulator emulator({"--state", (dir / "state.json").string()});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  EXPECT_EQ(emulator.log().find("does not exist"), std::string::npos) << emulator.log();
}

TEST(PersistenceTest, AnExistingStateFileKeepsItsPermissions) {
  test_support::TempDir dir;
  const auto stateFile = dir / "state.json";
  {
    RunningEmulator first({"--state", stateFile.string()});
    ServiceClient(first.port()).post("/v3/vpns/gateways", R"({"name": "gw1"})");
  }
  std::filesystem::permissions(stateFile, std::filesystem::perms(0640));
  RunningEmulator second({"--state", stateFile.string()});
  ServiceClient(second.port()).post("/v3/vpns/gateways", R"({"name": "gw2"})");
  EXPECT_EQ(permissionsOf(stateFile), 0640u);
}

TEST(PersistenceTest, FilesThatAreNoStateFileAreRefusedAndKept) {
  test_support::TempDir dir;
  struct Case {
    std::string label;
    std::string content;
    std::string messagePart;
  };
  for (const auto& c : std::vector<Case>{
           {"not JSON", "hello", "is not valid JSON"},
           {"some other JSON file", R"({"ConfigVersion": 3})", "is not a state file of this emulator"},
           {"a damaged space", R"({"format": "cirrane-vpn-emulator/1", "spaces": {"s": {"gateways": [{"x": 1}]}}})",
            "is not a resource with a name and an id"},
           {"far too deep", std::string(5000, '['), "nested more than 32 levels"},
       }) {
    SCOPED_TRACE(c.label);
    const auto file = dir / "state.json";
    test_support::writeFile(file, c.content);
    auto outcome = test_support::runChild({{EMULATOR_PATH, "--state", file.string()}, {}, ""});
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_NE(outcome.err.find(c.messagePart), std::string::npos) << outcome.err;
    EXPECT_EQ(tools::readWholeFile(file), c.content);
  }
}

}  // namespace
}  // namespace emulator_test
