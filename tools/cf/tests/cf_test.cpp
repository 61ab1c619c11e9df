// The cf stand-in run as the plug-in and the demo run it: a session file in a
// temporary home, the token on stdout, the trace file, the login verb.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/waiting_fifo.h"

namespace {

using Json = nlohmann::ordered_json;

// Runs the built program at CF_PATH as a separate process. Each test gets a new fixture, and so
// its own folder and environment map. `dir` must be declared before `environment`, whose initial
// value uses its path.
class CfTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  // The stand-in's whole environment: CF_TRACE and everything else unset.
  std::map<std::string, std::string> environment{{"CF_HOME", dir.path()}, {"HOME", dir.at("home")}};

  static constexpr const char* kSessionFile = ".cf/config.json";
  std::string sessionFile() const { return dir.at(kSessionFile); }

  testsupport::ProcessResult cf(const std::vector<std::string>& arguments) const {
    return testsupport::runProcess(CF_PATH, arguments, environment);
  }

  // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper. The test
  // is marked as failed, but its remaining lines still run.
  void login(const std::string& token = "eyJ.demo.token") const {
    auto outcome = cf({"demo-login", "--api", "http://127.0.0.1:4000", "--token", token, "--org", "demo-org", "--space",
                       "dev", "--space-guid", "space-guid-1", "--org-guid", "org-guid-1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
  }
};

TEST_F(CfTest, LoginWritesTheSessionFileTheRealCliWould) {
  login();
  ASSERT_TRUE(dir.exists(kSessionFile));
  const std::string content = dir.read(kSessionFile);
  // Json is the ordered kind here, so the literal's member order survives parsing and dump(2)
  // yields the exact text to expect. Comparing text rather than parsed values also catches a
  // changed order or indentation.
  const Json expected = Json::parse(R"({
      "ConfigVersion": 3, "Target": "http://127.0.0.1:4000", "ApiVersion": "2.75.0",
      "AuthorizationEndpoint": "", "LoggregatorEndPoint": "", "UaaEndpoint": "",
      "AccessToken": "bearer eyJ.demo.token", "RefreshToken": "",
      "OrganizationFields": {"Guid": "org-guid-1", "Name": "demo-org",
        "QuotaDefinition": {"guid": "", "name": "", "memory_limit": 0, "instance_memory_limit": 0,
                            "total_routes": 0, "total_services": 0, "non_basic_services_allowed": false}},
      "SpaceFields": {"Guid": "space-guid-1", "Name": "dev", "AllowSSH": false}})");
  EXPECT_EQ(content, expected.dump(2) + "\n") << "same members, same order, indented by two";
  EXPECT_EQ(dir.mode(kSessionFile), 0600u);
  EXPECT_EQ(dir.mode(".cf"), 0700u);
}

TEST_F(CfTest, OauthTokenPrintsTheSessionsToken) {
  // The token is handed in with its scheme word already on it; the word must still appear only
  // once in the output.
  login("bearer eyJ.pasted.with.scheme");
  auto outcome = cf({"oauth-token"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "bearer eyJ.pasted.with.scheme\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CfTest, LoginWithoutGuidsMakesFreshOnes) {
  auto outcome = cf({"demo-login", "--api", "http://x", "--token", "t", "--org", "o", "--space", "s"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  Json session = Json::parse(dir.read(kSessionFile));
  // A GUID in its usual text form has 36 characters: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(session["SpaceFields"]["Guid"].get<std::string>().size(), 36u);
  EXPECT_NE(session["SpaceFields"]["Guid"], session["OrganizationFields"]["Guid"]);
}

// Each row sets up one state of the session file and asks for the token. The first six rows must
// end as not logged in, the last two as a file that cannot be used. For the scheme word alone,
// accessTokenOf removes all seven characters of "bearer " and is left with an empty token.
TEST_F(CfTest, NoUsableSessionMeansNotLoggedIn) {
  struct Case {
    std::string label;
    std::optional<std::string> content;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"no session file", std::nullopt, "Not logged in. Use 'cf login' to log in."},
           {"an empty token", R"({"ConfigVersion": 3, "AccessToken": ""})", "Not logged in."},
           {"no token member", R"({"ConfigVersion": 3})", "Not logged in."},
           {"a token of the wrong type", R"({"ConfigVersion": 3, "AccessToken": 7})", "Not logged in."},
           {"a scheme word alone", R"({"ConfigVersion": 3, "AccessToken": "bearer "})", "Not logged in."},
           {"another file version", R"({"ConfigVersion": 2, "AccessToken": "bearer abc"})", "Not logged in."},
           {"not JSON", "{", "Error reading the session file"},
           {"a JSON list", "[]", "Error reading the session file"},
       }) {
    SCOPED_TRACE(c.label);
    // Clears what the row before left behind. In the first row there is nothing to remove yet,
    // which remove reports by returning false, not by throwing.
    std::filesystem::remove(sessionFile());
    if (c.content) testsupport::writeFile(sessionFile(), *c.content, 0600);
    auto outcome = cf({"oauth-token"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "") << "nothing that the plug-in could take for a token";
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with FAILED.
    EXPECT_EQ(outcome.err.rfind("FAILED\n", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
}

// A session path that names no regular file is reported at once: a folder is not read as
// an empty file, and a FIFO that nobody writes to is not waited on.
TEST_F(CfTest, ASessionPathThatIsNoRegularFileCannotBeRead) {
  for (const std::string kind : {"folder", "fifo"}) {
    SCOPED_TRACE(kind);
    const std::string path = dir.at(kind + "/.cf/config.json");
    // For the folder case config.json itself becomes a directory. For the FIFO only the parent is
    // made, because the FIFO must take the name config.json.
    std::filesystem::create_directories(kind == "folder" ? path : dir.at(kind + "/.cf"));
    // Declared outside the if so that the FIFO object lives until the end of the pass, while the
    // command runs.
    std::unique_ptr<testsupport::WaitingFifo> fifo;
    if (kind == "fifo") fifo = std::make_unique<testsupport::WaitingFifo>(path);
    environment["CF_HOME"] = dir.at(kind);
    auto outcome = cf({"oauth-token"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    // The whole message is compared: the command's own words, followed by the error text that
    // readSession builds with the path.
    EXPECT_EQ(outcome.err, "FAILED\nError reading the session file: cannot read " + path + "\n");
  }
}

TEST_F(CfTest, TheSessionIsFoundThroughCfHomeElseHome) {
  login("from-cf-home");
  // A second folder with a different token, so the printed token tells which of the two files was
  // read.
  testsupport::TempDir home;
  home.write(".cf/config.json", R"({"ConfigVersion": 3, "AccessToken": "bearer from-home"})");

  environment["HOME"] = home.path();
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer from-cf-home\n");
  environment["CF_HOME"] = "";
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer from-home\n") << "an empty CF_HOME counts as unset";
  environment.erase("CF_HOME");
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer from-home\n");
}

TEST_F(CfTest, CfTraceNamingAFileGetsOneLinePerCommandWithoutTheToken) {
  // The login comes before CF_TRACE is set, so it leaves no line in the trace, and the count below
  // is that of the two oauth-token runs.
  login("secret-token-value");
  environment["CF_TRACE"] = dir.at("cf_trace_tmp123");
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer secret-token-value\n");
  EXPECT_EQ(cf({"oauth-token"}).status, 0);
  ASSERT_TRUE(dir.exists("cf_trace_tmp123"));
  const std::string content = dir.read("cf_trace_tmp123");
  // Two lines after two processes show that the second run appended to the file and did not start
  // it afresh.
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2) << content;
  EXPECT_NE(content.find("REQUEST: ["), std::string::npos) << content;
  EXPECT_NE(content.find("oauth-token"), std::string::npos) << content;
  EXPECT_EQ(content.find("secret-token-value"), std::string::npos) << content;

  // These are the values that traceCommand takes as naming no file. The upper-case one checks that
  // letter case does not matter.
  for (std::string setting : {"true", "FALSE", ""}) {
    SCOPED_TRACE(setting);
    environment["CF_TRACE"] = setting;
    EXPECT_EQ(cf({"oauth-token"}).out, "bearer secret-token-value\n") << "no trace on stdout";
  }
}

TEST_F(CfTest, LogoutForgetsTheToken) {
  login();
  auto outcome = cf({"logout"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // After the logout AccessToken is an empty text, which counts as no session although the file is
  // still there.
  EXPECT_EQ(cf({"oauth-token"}).status, 1);
  Json session = Json::parse(dir.read(kSessionFile));
  EXPECT_EQ(session["Target"], "http://127.0.0.1:4000") << "the API endpoint stays";
  EXPECT_EQ(session["SpaceFields"]["Name"], "");
}

TEST_F(CfTest, LoginReplacesTheFileBehindASymbolicLink) {
  // The mode 0640 differs from the 0600 that a new file gets, so a file created afresh with the
  // default mode would be noticed below.
  testsupport::writeFile(dir.at("real-config.json"), "{}", 0640);
  std::filesystem::create_directories(dir.at(".cf"));
  std::filesystem::create_symlink(dir.at("real-config.json"), sessionFile());
  login("through-link");
  // is_symlink looks at the link itself. It would be false if the login had put a regular file in
  // the link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(sessionFile()));
  EXPECT_EQ(dir.mode("real-config.json"), 0640u) << "an existing file keeps its permissions";
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer through-link\n");
}

// A link whose file does not exist yet names the file to create; the link stays.
TEST_F(CfTest, LoginThroughADanglingLinkCreatesTheFileItNames) {
  // Only the folder of the link is made. The folder "elsewhere" is left out on purpose, so the
  // login has to create it as well, with mode 0700.
  std::filesystem::create_directories(dir.at(".cf"));
  std::filesystem::create_symlink(dir.at("elsewhere/config.json"), sessionFile());
  login("through-dangling-link");
  EXPECT_TRUE(std::filesystem::is_symlink(sessionFile()));
  EXPECT_EQ(dir.mode("elsewhere/config.json"), 0600u);
  EXPECT_EQ(dir.mode("elsewhere"), 0700u);
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer through-dangling-link\n");
}

// Covers faults in the options of demo-login and in the choice of a verb. "login" is refused
// because the verb here is demo-login. "oauth-token extra" gets the unknown-command message
// because run() accepts that verb only without arguments. The empty list prints the usage text on
// stderr.
TEST_F(CfTest, MistakesOnTheCommandLineFail) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {{"demo-login", "--api", "http://x", "--token", "t", "--org", "o"}, "Missing --space."},
           {{"demo-login", "--api", "http://x", "--token"}, "Option '--token' needs a value."},
           {{"demo-login", "--password", "p"}, "Unknown option '--password'."},
           {{"login"}, "'login' is not a command of this stand-in."},
           {{"oauth-token", "extra"}, "'oauth-token' is not a command"},
           {{}, "Usage: cf COMMAND"},
       }) {
    SCOPED_TRACE(c.message);
    auto outcome = cf(c.arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
  // Checked once after all rows: nothing in this test logs in successfully, so a file here could
  // only come from a failed command.
  EXPECT_FALSE(std::filesystem::exists(sessionFile())) << "a failed login writes nothing";
}

}  // namespace
