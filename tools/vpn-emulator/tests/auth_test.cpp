// Who may talk to the service: a configured token, from the command line or a file, and
// a project header on every request.
#include <gtest/gtest.h>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// One emulator gets both token sources, so tokens from the command line and from the file must
// work side by side.
TEST(AuthTest, TokensFromTheCommandLineAndAFile) {
  testsupport::TempDir dir;
  // Holds a comment, an empty line, a token with blanks around it and a plain token. Just the last
  // two may count as tokens.
  dir.write("tokens", "# tokens of the demo\n\n  file-token  \nsecond-token\n");
  RunningEmulator emulator({"--token", "cli-token", "--token-file", dir.at("tokens")});
  ASSERT_NE(emulator.port(), 0) << emulator.log();

  struct Case {
    std::string label;
    std::string token;
    std::string project;
    int status;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"no token", "", "space-a", 401, "Missing X-Auth-Token: the service needs a token."},
           {"a token nobody issued", "guess", "space-a", 401, "The token in X-Auth-Token was not accepted."},
           {"a prefix of a good token", "cli-tok", "space-a", 401, "The token in X-Auth-Token was not accepted."},
           {"the comment line is no token", "# tokens of the demo", "space-a", 401, "not accepted"},
           {"the command line token", "cli-token", "space-a", 200, ""},
           {"a file token, blanks trimmed", "file-token", "space-a", 200, ""},
           {"another file token", "second-token", "space-a", 200, ""},
           {"a good token without a project", "cli-token", "", 400,
            "Missing X-Auth-Project-Id: name the space the request is for."},
       }) {
    SCOPED_TRACE(c.label);
    // Each case needs its own client, as token and project differ. An empty one is answered like a
    // missing header.
    Answer answer = ServiceClient(emulator.port(), c.token, c.project).get("/v3/vpns/ikepolicies");
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (c.status != 200) {
      // The next line reads message as a string, so a body of another shape has to end the test
      // here.
      ASSERT_TRUE(isErrorBody(answer.json)) << answer.body;
      // A substring is enough, which lets a case give part of the message, such as "not accepted".
      EXPECT_NE(answer.json["message"].get<std::string>().find(c.message), std::string::npos) << answer.body;
    }
  }
}

TEST(AuthTest, RefusedRequestsChangeNothing) {
  RunningEmulator emulator({"--token", "good"});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  ServiceClient intruder(emulator.port(), "bad");
  EXPECT_EQ(intruder.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 401);
  // The 401 alone does not prove that gw1 was not created, so an accepted client looks at the
  // list.
  EXPECT_EQ(ServiceClient(emulator.port(), "good").get("/v3/vpns/gateways").json["gateways"].size(), 0u);
}

// The header stays required even when no token is configured: "whatever" passes, while an empty
// token gets 401.
TEST(AuthTest, WithoutConfiguredTokensAnyNonEmptyTokenPasses) {
  RunningEmulator emulator({});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  EXPECT_EQ(ServiceClient(emulator.port(), "whatever").get("/v3/vpns/gateways").status, 200);
  EXPECT_EQ(ServiceClient(emulator.port(), "").get("/v3/vpns/gateways").status, 401);
  EXPECT_NE(emulator.log().find("any non-empty token is accepted"), std::string::npos);
}

// A missing file and one holding just a comment must both end the start with status 2 and name the
// path on stderr.
TEST(AuthTest, AnUnusableTokenFileStopsTheStart) {
  testsupport::TempDir dir;
  dir.write("empty", "# nothing here\n");
  for (const std::string& file : {dir.at("missing"), dir.at("empty")}) {
    SCOPED_TRACE(file);
    auto outcome = testsupport::runProcess(EMULATOR_PATH, {"--token-file", file}, {});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "") << "no port line when the emulator does not serve";
    EXPECT_NE(outcome.err.find(file), std::string::npos) << outcome.err;
  }
}

}  // namespace
}  // namespace emulator_test
