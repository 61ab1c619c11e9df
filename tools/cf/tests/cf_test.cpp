// The cf stand-in run as the plug-in and the demo run it: a session file in a
// temporary home, the token on stdout, the trace file, the login verb.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "atomic_file.h"
#include "child_process.h"
#include "temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

unsigned permissionsOf(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

class CfTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::map<std::string, std::optional<std::string>> environment{
      {"CF_HOME", dir.path().string()}, {"HOME", (dir / "home").string()}, {"CF_TRACE", std::nullopt}};

  std::filesystem::path sessionFile() const { return dir / ".cf" / "config.json"; }

  test_support::ChildOutcome cf(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), CF_PATH);
    return test_support::runChild({arguments, environment, ""});
  }

  void login(const std::string& token = "eyJ.demo.token") const {
    auto outcome = cf({"demo-login", "--api", "http://127.0.0.1:4000", "--token", token, "--org", "demo-org", "--space",
                       "dev", "--space-guid", "space-guid-1", "--org-guid", "org-guid-1"});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
  }
};

TEST_F(CfTest, LoginWritesTheSessionFileTheRealCliWould) {
  login();
  auto content = tools::readWholeFile(sessionFile());
  ASSERT_TRUE(content);
  const Json expected = Json::parse(R"({
      "ConfigVersion": 3, "Target": "http://127.0.0.1:4000", "ApiVersion": "2.75.0",
      "AuthorizationEndpoint": "", "LoggregatorEndPoint": "", "UaaEndpoint": "",
      "AccessToken": "bearer eyJ.demo.token", "RefreshToken": "",
      "OrganizationFields": {"Guid": "org-guid-1", "Name": "demo-org",
        "QuotaDefinition": {"guid": "", "name": "", "memory_limit": 0, "instance_memory_limit": 0,
                            "total_routes": 0, "total_services": 0, "non_basic_services_allowed": false}},
      "SpaceFields": {"Guid": "space-guid-1", "Name": "dev", "AllowSSH": false}})");
  EXPECT_EQ(*content, expected.dump(2) + "\n") << "same members, same order, indented by two";
  EXPECT_EQ(permissionsOf(sessionFile()), 0600u);
  EXPECT_EQ(permissionsOf(sessionFile().parent_path()), 0700u);
}

TEST_F(CfTest, OauthTokenPrintsTheSessionsToken) {
  login("bearer eyJ.pasted.with.scheme");
  auto outcome = cf({"oauth-token"});
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "bearer eyJ.pasted.with.scheme\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CfTest, LoginWithoutGuidsMakesFreshOnes) {
  auto outcome = cf({"demo-login", "--api", "http://x", "--token", "t", "--org", "o", "--space", "s"});
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
  Json session = Json::parse(*tools::readWholeFile(sessionFile()));
  EXPECT_EQ(session["SpaceFields"]["Guid"].get<std::string>().size(), 36u);
  EXPECT_NE(session["SpaceFields"]["Guid"], session["OrganizationFields"]["Guid"]);
}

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
    std::filesystem::remove(sessionFile());
    if (c.content) {
      std::filesystem::create_directories(sessionFile().parent_path());
      test_support::writeFile(sessionFile(), *c.content, 0600);
    }
    auto outcome = cf({"oauth-token"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.out, "") << "nothing that the plug-in could take for a token";
    EXPECT_EQ(outcome.err.rfind("FAILED\n", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
}

TEST_F(CfTest, TheSessionIsFoundThroughCfHomeElseHome) {
  login("from-cf-home");
  test_support::TempDir home;
  std::filesystem::create_directories(home / ".cf");
  test_support::writeFile(home / ".cf" / "config.json", R"({"ConfigVersion": 3, "AccessToken": "bearer from-home"})");

  environment["HOME"] = home.path().string();
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer from-cf-home\n");
  environment["CF_HOME"] = "";
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer from-home\n") << "an empty CF_HOME counts as unset";
  environment["CF_HOME"] = std::nullopt;
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer from-home\n");
}

TEST_F(CfTest, CfTraceNamingAFileGetsOneLinePerCommandWithoutTheToken) {
  login("secret-token-value");
  const auto trace = dir / "cf_trace_tmp123";
  environment["CF_TRACE"] = trace.string();
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer secret-token-value\n");
  EXPECT_EQ(cf({"oauth-token"}).exitStatus, 0);
  auto content = tools::readWholeFile(trace);
  ASSERT_TRUE(content);
  EXPECT_EQ(std::count(content->begin(), content->end(), '\n'), 2) << *content;
  EXPECT_NE(content->find("REQUEST: ["), std::string::npos) << *content;
  EXPECT_NE(content->find("oauth-token"), std::string::npos) << *content;
  EXPECT_EQ(content->find("secret-token-value"), std::string::npos) << *content;

  for (std::string setting : {"true", "FALSE", ""}) {
    SCOPED_TRACE(setting);
    environment["CF_TRACE"] = setting;
    EXPECT_EQ(cf({"oauth-token"}).out, "bearer secret-token-value\n") << "no trace on stdout";
  }
}

TEST_F(CfTest, LogoutForgetsTheToken) {
  login();
  auto outcome = cf({"logout"});
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(cf({"oauth-token"}).exitStatus, 1);
  Json session = Json::parse(*tools::readWholeFile(sessionFile()));
  EXPECT_EQ(session["Target"], "http://127.0.0.1:4000") << "the API endpoint stays";
  EXPECT_EQ(session["SpaceFields"]["Name"], "");
}

TEST_F(CfTest, LoginReplacesTheFileBehindASymbolicLink) {
  std::filesystem::create_directories(sessionFile().parent_path());
  test_support::writeFile(dir / "real-config.json", "{}", 0640);
  std::filesystem::create_symlink(dir / "real-config.json", sessionFile());
  login("through-link");
  EXPECT_TRUE(std::filesystem::is_symlink(sessionFile()));
  EXPECT_EQ(permissionsOf(dir / "real-config.json"), 0640u) << "an existing file keeps its permissions";
  EXPECT_EQ(cf({"oauth-token"}).out, "bearer through-link\n");
}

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
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(std::filesystem::exists(sessionFile())) << "a failed login writes nothing";
}

}  // namespace
