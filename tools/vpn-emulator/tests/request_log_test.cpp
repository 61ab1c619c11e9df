// Every request leaves one line on stderr, and no line carries a token or a psk.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// The token and the psks share the word SECRET, so a single search of the log covers them all. A
// new secret in this test needs that word too.
TEST(RequestLogTest, OneLinePerRequestWithoutSecrets) {
  const std::string token = "tok-SECRET-1234";
  // One for the creation, one for the update and one for a request that is refused.
  const std::string psks[] = {"psk-SECRET-5678", "psk-SECRET-9012", "psk-SECRET-3456"};
  RunningEmulator emulator({"--token", token});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  ServiceClient client(emulator.port(), token, "space-log");

  ASSERT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201);
  // Sent twice: the first time it creates c1, the second time it is refused with 409 because the
  // name is taken.
  const std::string connection = R"({"name": "c1", "psk": ")" + psks[0] +
                                 R"(", "customer_gateway": "203.0.113.7", "gateway_name": "gw1", "dpd": {}})";
  ASSERT_EQ(client.post("/v3/vpns/connections", connection).status, 201);
  ASSERT_EQ(client.put("/v3/vpns/connections?name=c1", R"({"psk": ")" + psks[1] + R"(", "dpd": {}})").status, 200);
  ASSERT_EQ(client.get("/v3/vpns/connections?name=c1").status, 200);
  // Refused requests that carry a psk, and a token in a place it does not belong.
  ASSERT_EQ(client.post("/v3/vpns/connections", connection).status, 409);
  // The name c2 is free, so the refusal comes from the mtu, which is text. That covers a psk in a
  // body that fails validation.
  ASSERT_EQ(client.post("/v3/vpns/connections", R"({"name": "c2", "psk": ")" + psks[2] + R"(", "mtu": "x"})").status,
            400);
  // The wrong token contains the real one, so logging a refused token would show up as well. This
  // client uses the default project, hence space-a in its line below.
  ASSERT_EQ(ServiceClient(emulator.port(), "wrong-" + token).get("/v3/vpns/gateways").status, 401);
  ASSERT_EQ(emulator.stop(), 0);

  const std::string log = emulator.log();
  EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;

  std::istringstream lines(log);
  std::string line;
  std::vector<std::string> requestLines;
  while (std::getline(lines, line)) {
    // Lines with this prefix are the emulator's own messages and do not belong to a request.
    if (line.find("cirrane-vpn-emulator: ") != 0) requestLines.push_back(line);
  }
  // Four requests succeeded and three were refused with 409, 400 and 401, which makes seven lines.
  ASSERT_EQ(requestLines.size(), 7u) << log;
  // A line is written once its answer is out, so lines of quick requests can swap places.
  for (const std::string expected : {
           "\"POST /v3/vpns/connections\" 201 project=space-log",
           "\"PUT /v3/vpns/connections?name=c1\" 200 project=space-log",
           "\"GET /v3/vpns/connections?name=c1\" 200",
           "\"POST /v3/vpns/connections\" 409 project=space-log \"A connection named 'c1' already exists.\"",
           "\"GET /v3/vpns/gateways\" 401 project=space-a \"The token in X-Auth-Token was not accepted.\"",
       }) {
    // Searches all lines instead of a fixed position. Status and target together tell the lines
    // apart: POST /v3/vpns/connections occurs with both 201 and 409, and each must be found once.
    EXPECT_EQ(std::count_if(requestLines.begin(), requestLines.end(),
                            [&](const std::string& line) { return line.find(expected) != std::string::npos; }),
              1)
        << expected << "\n"
        << log;
  }
}

// Sends control characters by two routes, a header and an encoded query, since both texts end up
// in the log.
TEST(RequestLogTest, ClientTextCannotBreakALine) {
  RunningEmulator emulator({});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  ServiceClient client(emulator.port(), "t", "space\x1b[31m");
  // %0A decodes to a line break, which would start a forged line if it were logged as it is.
  client.get("/v3/vpns/gateways?name=%0Afake%20line");
  emulator.stop();
  const std::string log = emulator.log();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  // The doubled backslash looks for the four visible characters \x1b in place of the escape byte.
  // In the message below, the line break is expected as a question mark instead.
  EXPECT_NE(log.find("project=space\\x1b[31m"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Gateway '?fake line' was not found.\""), std::string::npos) << log;
}

}  // namespace
}  // namespace emulator_test
