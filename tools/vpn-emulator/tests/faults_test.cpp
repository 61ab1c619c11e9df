// The fault switches: canned answers, redirects and held answers, and the refusal of
// switches that make no sense.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// A switch reads SELECTOR=STATUS:BODY. The method before the path is optional, a trailing *
// matches by prefix, and the colon may be left out with the body. The four switches cover these
// forms in one emulator.
TEST(FaultsTest, CannedAnswersReplaceTheServiceForMatchingRequests) {
  RunningEmulator emulator({
      "--answer",
      "GET /v3/vpns/gateways=502:<html><body>Bad gateway</body></html>",
      "--answer",
      "/v3/vpns/ikepolicies=200:[1, 2]",
      "--answer",
      "/v3/vpns/ipsec*=401:",
      "--answer",
      "DELETE /v3/vpns/connections=204",
  });
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  ServiceClient client(emulator.port());

  // The selector has no query, yet it has to match this request, which has one.
  Answer html = client.get("/v3/vpns/gateways?name=gw1");
  EXPECT_EQ(html.status, 502);
  EXPECT_EQ(html.body, "<html><body>Bad gateway</body></html>") << "the body goes out as given";
  // The switch names no content type: this HTML body is expected as text/html, the JSON list below
  // as application/json.
  EXPECT_EQ(html.contentType, "text/html");
  EXPECT_EQ(client.post("/v3/vpns/gateways", R"({"name": "gw1"})").status, 201) << "another method is served";

  Answer array = client.get("/v3/vpns/ikepolicies");
  EXPECT_EQ(array.status, 200);
  EXPECT_EQ(array.body, "[1, 2]");
  EXPECT_EQ(array.contentType, "application/json");

  // The prefix /v3/vpns/ipsec* has to match /v3/vpns/ipsecpolicies. Its switch ends in a colon
  // with nothing behind it, which means an empty body and not the error body of the service.
  Answer empty = client.get("/v3/vpns/ipsecpolicies?name=x");
  EXPECT_EQ(empty.status, 401);
  EXPECT_EQ(empty.body, "") << "an empty body stays empty, though the status is an error";

  // No connection c1 was ever made, so the service itself would answer 404; the 204 can only come
  // from the switch. The GET after it shows that a selector with a method leaves other methods
  // alone.
  EXPECT_EQ(client.remove("/v3/vpns/connections?name=c1").status, 204);
  EXPECT_EQ(client.get("/v3/vpns/connections").status, 200);
  // A line is written after its answer; a stopped emulator has written them all.
  EXPECT_EQ(emulator.stop(), 0);
  // The logged target includes the query, although matching ignores it. The project is the default
  // one of ServiceClient.
  EXPECT_NE(emulator.log().find("\"GET /v3/vpns/gateways?name=gw1\" 502 project=space-a [fault: answer]"),
            std::string::npos)
      << emulator.log();
}

// The client has an empty token and so sends no X-Auth-Token, while the emulator demands one.
// Getting 503 instead of 401 shows which check comes first.
TEST(FaultsTest, CannedAnswersComeBeforeTheTokenCheck) {
  RunningEmulator emulator({"--token", "good", "--answer", "*=503:{\"message\": \"maintenance\"}"});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  Answer answer = ServiceClient(emulator.port(), "").get("/anything");
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.json["message"], "maintenance");
}

TEST(FaultsTest, RedirectsStayOnThisServerOrGoToAnotherPort) {
  // Has to start first, because its port becomes part of the switches below. Its own token keeps
  // the two services apart: the default token of a client would not do here.
  RunningEmulator target({"--token", "other-token"});
  ASSERT_NE(target.port(), 0) << target.log();
  const std::string targetOrigin = "http://127.0.0.1:" + std::to_string(target.port());
  RunningEmulator emulator({
      "--redirect",
      "/v3/vpns/old-gateways=301:/v3/vpns/gateways",
      "--redirect",
      "/v3/vpns/loop=302:/v3/vpns/loop",
      "--redirect",
      "GET /v3/vpns/gateways=307:" + targetOrigin,
      "--redirect",
      "POST /v3/vpns/gateways=308:" + targetOrigin + "/v3/vpns/ikepolicies",
  });
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  ServiceClient client(emulator.port());
  const std::string origin = "http://127.0.0.1:" + std::to_string(emulator.port());

  struct Case {
    std::string label;
    std::string method;
    std::string target;
    int status;
    std::string location;
  };
  // The location depends on the form of the target. A path gets this server's origin in front and
  // loses the query, so /v3/vpns/loop?name=x leads to /v3/vpns/loop. A bare origin is extended by
  // the path and query of the request. A URL with a path of its own stays unchanged.
  for (const auto& c : std::vector<Case>{
           {"same server", "GET", "/v3/vpns/old-gateways", 301, origin + "/v3/vpns/gateways"},
           {"to itself, for redirect limits", "GET", "/v3/vpns/loop?name=x", 302, origin + "/v3/vpns/loop"},
           {"another port keeps path and query", "GET", "/v3/vpns/gateways?name=gw1", 307,
            targetOrigin + "/v3/vpns/gateways?name=gw1"},
           {"a full URL is used as it is", "POST", "/v3/vpns/gateways", 308, targetOrigin + "/v3/vpns/ikepolicies"},
       }) {
    SCOPED_TRACE(c.label);
    // The HTTP client does not follow redirects unless told to, so the status and location seen
    // here are those of the first answer.
    Answer answer = client.send(c.method, c.target, c.method == "POST" ? "{}" : "");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.location, c.location);
  }

  // The client library decodes Location headers, so the encoded query is checked raw.
  std::string raw = rawExchange(emulator.port(), "GET /v3/vpns/gateways?name=a%20b HTTP/1.1\r\n\r\n");
  // The line breaks on both sides pin the whole header line, so anything added after the query
  // would fail the check.
  EXPECT_NE(raw.find("\r\nLocation: " + targetOrigin + "/v3/vpns/gateways?name=a%20b\r\n"), std::string::npos) << raw;

  // The location leads to the other service, which answers with what it holds.
  Answer there = ServiceClient(target.port(), "other-token").get("/v3/vpns/gateways?name=a%20b");
  EXPECT_EQ(there.json["message"], "Gateway 'a b' was not found.");
}

// The hold is short enough not to slow the tests. The point is that the gateway is really created
// afterwards, and that the log line names the hold.
TEST(FaultsTest, HeldRequestsAreAnsweredAsUsualAfterwards) {
  RunningEmulator emulator({"--hold", "POST /v3/vpns/gateways=20"});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  ServiceClient client(emulator.port());
  Answer answer = client.post("/v3/vpns/gateways", R"({"name": "gw1"})");
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.json["name"], "gw1");
  // Stopping comes before the log is read, because a request line is written only after its answer
  // has gone out.
  EXPECT_EQ(emulator.stop(), 0);
  EXPECT_NE(emulator.log().find("\"POST /v3/vpns/gateways\" 201 project=space-a [fault: held 20 ms]"),
            std::string::npos)
      << emulator.log();
}

// 3600000 ms is an hour, so a stop that waited for the hold to end would leave this test hanging.
TEST(FaultsTest, AHoldNeverDelaysAStop) {
  RunningEmulator emulator({"--hold", "*=3600000"});
  ASSERT_NE(emulator.port(), 0) << emulator.log();
  // The request blocks until the emulator answers or goes away, hence the thread. It takes the
  // port by value and so shares no object with the main thread.
  std::thread waiting([port = emulator.port()] { ServiceClient(port).get("/v3/vpns/gateways"); });
  // Waits until the log shows that the request is being held. Stopping any earlier could end the
  // emulator before the request arrived, and the test would prove nothing.
  while (emulator.log().find("holding GET /v3/vpns/gateways") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(emulator.stop(), 0);
  // The thread must be joined before it goes out of scope, or std::terminate ends the test
  // program. Its answer is ignored, since the stop may cut it off.
  waiting.join();
}

// Uses runProcess rather than RunningEmulator, because these processes are expected to end by
// themselves.
TEST(FaultsTest, SenselessOptionsStopTheStart) {
  struct Case {
    std::vector<std::string> arguments;
    std::string messagePart;
  };
  // Each message part belongs to one particular check, so a case cannot pass because some other
  // check refused the option.
  for (const auto& c : std::vector<Case>{
           {{"--answer", "/x"}, "expected SELECTOR=..."},
           {{"--answer", "/x=999"}, "from 100 to 599"},
           {{"--answer", "get /x=200"}, "written in capitals"},
           {{"--answer", "x=200"}, "starts with '/'"},
           {{"--answer", "/x?name=a=200"}, "without the query"},
           {{"--redirect", "/x=200:/y"}, "301, 302, 303, 307 or 308"},
           {{"--redirect", "/x=302"}, "needs a target"},
           {{"--redirect", "/x=302:ftp://host"}, "http:// or https://"},
           {{"--hold", "/x=-1"}, "milliseconds"},
           {{"--port", "70000"}, "from 0 to 65535"},
           {{"--seed", "x"}, "whole number"},
           {{"--tls-cert", "cert.pem"}, "go together"},
           {{"--bogus"}, "unknown option '--bogus'"},
           {{"--state"}, "--state needs a value"},
       }) {
    SCOPED_TRACE(c.messagePart);
    auto outcome = testsupport::runProcess(EMULATOR_PATH, c.arguments, {});
    EXPECT_EQ(outcome.status, 2);
    // Standard output is where a started emulator prints its port, so empty output means that it
    // never got that far.
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(c.messagePart), std::string::npos) << outcome.err;
  }
}

// The first emulator picks a free port and holds it for the whole test, so the second is sure to
// find it taken.
TEST(FaultsTest, ATakenPortStopsTheStart) {
  RunningEmulator first({});
  ASSERT_NE(first.port(), 0) << first.log();
  auto outcome = testsupport::runProcess(EMULATOR_PATH, {"--port", std::to_string(first.port())}, {});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace emulator_test
