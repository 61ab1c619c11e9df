// With --state the resources survive a restart; a file that is not a state file is
// never overwritten.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "emulator_process.h"
#include "support/waiting_fifo.h"

namespace emulator_test {
namespace {

// Fills two spaces, stops the emulator, starts another on the same file and compares. Setup steps
// use ASSERT, since the later checks mean nothing without them.
TEST(PersistenceTest, ResourcesSurviveARestart) {
  testsupport::TempDir dir;
  const std::string stateFile = dir.at("new-folder/state.json");
  Json gatewaysBefore;
  Json connectionBefore;
  {
    // The inner scope ends the first emulator before the second one opens the same state file.
    RunningEmulator first({"--state", stateFile});
    ASSERT_NE(first.port(), 0) << first.log();
    ServiceClient client(first.port());
    ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201);
    // Made only to be deleted, so that it uses up an address. With gw1 and b-gw it makes three
    // gateways before the restart, so gw3 at the end is the fourth and must get the address ending
    // in .4. Adding or removing a gateway here changes that number.
    ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw2"})").status, 201);
    ASSERT_EQ(client.remove("/v3/vpns/gateways?name=gw2").status, 200);
    ASSERT_EQ(client.post("/v3/vpns/ikepolicies", R"({"name": "ike1", "lifetime": {}, "gateway_name": "gw1"})").status,
              201);
    // Keeps the answer to the POST and does not read the connection again before the restart. A
    // GET here would be the first read, and the status check after the restart would no longer
    // test what it says.
    connectionBefore =
        client
            .post("/v3/vpns/connections", R"({"name": "c1", "psk": "k", "customer_gateway": "203.0.113.7",
                                  "gateway_name": "gw1", "ikepolicy_name": "ike1", "dpd": {}})")
            .json;
    ASSERT_EQ(client.inProject("space-b").post("/v3/vpns/gateways", R"({"name": "b-gw"})").status, 201);
    // Taken after the last change, so it is the state the file has to hold.
    gatewaysBefore = client.get("/v3/vpns/gateways").json;
    EXPECT_EQ(first.stop(), 0) << "SIGTERM ends the emulator cleanly";
  }
  EXPECT_EQ(dir.mode("new-folder/state.json"), 0600u);
  EXPECT_EQ(dir.mode("new-folder"), 0700u);

  RunningEmulator second({"--state", stateFile});
  ASSERT_NE(second.port(), 0) << second.log();
  ServiceClient client(second.port());
  // Json keeps the order of members and comparing respects it, so this checks the order within
  // each gateway as well as the values.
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

// The log is read as soon as the port is known, so the notice has to be written before the port is
// printed.
TEST(PersistenceTest, AMissingFolderIsAnnouncedAtStartAndMadeWithTheFirstChange) {
  testsupport::TempDir dir;
  const std::string folder = dir.at("typo/inner");
  RunningEmulator emulator({"--state", folder + "/state.json"});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  EXPECT_NE(emulator.log().find("the folder " + folder + " does not exist yet"), std::string::npos) << emulator.log();
  ServiceClient client(emulator.port());
  ASSERT_EQ(client.get("/v3/vpns/gateways").status, 200);
  EXPECT_FALSE(dir.exists("typo/inner")) << "a read changes nothing";
  ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201);
  // Both levels were missing, and each has to be created for the owner alone, not just the
  // innermost.
  EXPECT_EQ(dir.mode("typo/inner"), 0700u);
  EXPECT_EQ(dir.mode("typo"), 0700u);
}

// The file is missing here but its folder exists. That is the normal first start and must not
// cause the notice.
TEST(PersistenceTest, AnExistingFolderIsNotAnnounced) {
  testsupport::TempDir dir;
  RunningEmulator emulator({"--state", dir.at("state.json")});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  EXPECT_EQ(emulator.log().find("does not exist"), std::string::npos) << emulator.log();
}

// The mode 0640 differs from the 0600 of a newly made state file, so a save that replaced the file
// without carrying its mode over would be noticed.
TEST(PersistenceTest, AnExistingStateFileKeepsItsPermissions) {
  testsupport::TempDir dir;
  const std::string stateFile = dir.at("state.json");
  {
    // The scope stops the first emulator before the mode is changed, so no late save of its own
    // can interfere.
    RunningEmulator first({"--state", stateFile});
    ServiceClient(first.port()).post("/v3/vpns/gateways", R"({"name": "gw1"})");
  }
  std::filesystem::permissions(stateFile, std::filesystem::perms(0640));
  RunningEmulator second({"--state", stateFile});
  // The change forces the file to be written again; without it the mode would be trivially
  // unchanged.
  ServiceClient(second.port()).post("/v3/vpns/gateways", R"({"name": "gw2"})");
  EXPECT_EQ(dir.mode("state.json"), 0640u);
}

TEST(PersistenceTest, FilesThatAreNoStateFileAreRefusedAndKept) {
  testsupport::TempDir dir;
  struct Case {
    std::string label;
    std::string content;
    std::string messagePart;
  };
  // The cases fail at different depths: no JSON at all, JSON without the expected format, the
  // right format with a gateway that has neither name nor id, and 5000 open brackets against a
  // limit of 32 levels.
  for (const auto& c : std::vector<Case>{
           {"not JSON", "hello", "is not valid JSON"},
           {"some other JSON file", R"({"ConfigVersion": 3})", "is not a state file of this emulator"},
           {"a damaged space", R"({"format": "cirrane-vpn-emulator/1", "spaces": {"s": {"gateways": [{"x": 1}]}}})",
            "is not a resource with a name and an id"},
           {"far too deep", std::string(5000, '['), "nested more than 32 levels"},
       }) {
    SCOPED_TRACE(c.label);
    dir.write("state.json", c.content);
    auto outcome = testsupport::runProcess(EMULATOR_PATH, {"--state", dir.at("state.json")}, {});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find(c.messagePart), std::string::npos) << outcome.err;
    // Compares the full content, so even a rewrite with equivalent JSON would count as a change.
    EXPECT_EQ(dir.read("state.json"), c.content);
  }
}

// A state or token file that is no regular file stops the start at once: a folder is not
// read as an empty file, and a FIFO that nobody writes to is not waited on.
TEST(PersistenceTest, AFileThatIsNoRegularFileStopsTheStart) {
  testsupport::TempDir dir;
  struct Case {
    std::string option;
    std::string kind;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"--state", "folder", "cannot read the state file "},
           {"--state", "fifo", "cannot read the state file "},
           {"--token-file", "folder", "cannot read the token file "},
           {"--token-file", "fifo", "cannot read the token file "},
       }) {
    SCOPED_TRACE(c.option + " " + c.kind);
    // Dropping the two dashes gives names such as "token-file-fifo", different for each case, so
    // the cases can share one folder.
    const std::string path = dir.at(c.option.substr(2) + "-" + c.kind);
    // Declared outside the branch so that the FIFO object lives until the process has ended.
    std::unique_ptr<testsupport::WaitingFifo> fifo;
    if (c.kind == "fifo") {
      fifo = std::make_unique<testsupport::WaitingFifo>(path);
    } else {
      std::filesystem::create_directories(path);
    }
    auto outcome = testsupport::runProcess(EMULATOR_PATH, {c.option, path}, {});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // Compares all of standard error, so a second message or a different path would fail too.
    EXPECT_EQ(outcome.err, "cirrane-vpn-emulator: " + c.message + path + "\n");
  }
}

}  // namespace
}  // namespace emulator_test
