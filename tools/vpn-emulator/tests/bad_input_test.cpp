// Hostile and broken requests get an error answer with a JSON body, and the service
// keeps serving after each of them.
#include <gtest/gtest.h>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// Gives each test a new emulator without configured tokens. emulator must stay declared before
// client, because members are built in that order and client needs the port.
class BadInputTest : public ::testing::Test {
 protected:
  RunningEmulator emulator{{}};
  ServiceClient client{emulator.port()};

  // ASSERT_NE needs a function returning void, so it cannot stand in a constructor. When it fails
  // here, the test body is not run.
  void SetUp() override { ASSERT_NE(emulator.port(), 0) << emulator.log(); }

  void expectStillServing() {
    EXPECT_EQ(client.get("/v3/vpns/gateways").status, 200) << "the service stopped answering";
  }
};

// A request and the answer it must get; message may be a part of the full text.
struct BadRequest {
  std::string label;
  std::string method;
  std::string target;
  std::string body;
  std::string contentType;
  int status;
  std::string message;
};

TEST_F(BadInputTest, EachBadRequestGetsAnErrorBody) {
  // The cases go from bodies to paths, methods and names. The nesting case puts 100 arrays into an
  // object, which makes 101 levels against the limit of 32. The bytes FF FE occur in no UTF-8
  // text: inside a body they make it invalid JSON and give 400, but as a name in the query they
  // simply match nothing and give 404.
  const std::vector<BadRequest> requests = {
      {"malformed JSON", "POST", "/v3/vpns/gateways", R"({"name": )", "application/json", 400,
       "The request body is not valid JSON."},
      {"a JSON array", "POST", "/v3/vpns/gateways", R"(["gw1"])", "application/json", 400,
       "The request body must be a JSON object."},
      {"a bare string", "PUT", "/v3/vpns/gateways?name=x", R"("gw1")", "application/json", 400,
       "The request body must be a JSON object."},
      {"nesting beyond any real body", "POST", "/v3/vpns/gateways",
       R"({"name": )" + std::string(100, '[') + std::string(100, ']') + "}", "application/json", 400,
       "The request body is nested more than 32 levels deep."},
      {"bytes that are not UTF-8 in a string", "POST", "/v3/vpns/gateways", "{\"name\": \"\xff\xfe\"}",
       "application/json", 400, "The request body is not valid JSON."},
      {"not JSON at all", "POST", "/v3/vpns/gateways", "name=gw1", "application/x-www-form-urlencoded", 415,
       "Send the request body as JSON with Content-Type: application/json."},
      {"an unknown collection", "GET", "/v3/vpns/routers", "", "", 404, "No resource at '/v3/vpns/routers'"},
      {"a trailing slash", "GET", "/v3/vpns/gateways/", "", "", 404, "No resource at '/v3/vpns/gateways/'"},
      {"the root", "GET", "/", "", "", 404, "No resource at '/'"},
      {"another version", "GET", "/v2/vpns/gateways", "", "", 404, "No resource at '/v2/vpns/gateways'"},
      {"an unsupported method", "PATCH", "/v3/vpns/gateways", "{}", "application/json", 405,
       "Method 'PATCH' is not allowed on '/v3/vpns/gateways'."},
      {"update without a name", "PUT", "/v3/vpns/gateways", "{}", "application/json", 400,
       "Name the gateway with the query ?name=NAME."},
      {"delete without a name", "DELETE", "/v3/vpns/connections", "", "", 400,
       "Name the connection with the query ?name=NAME."},
      {"a name that is not UTF-8", "GET", "/v3/vpns/gateways?name=%FF%FE", "", "", 404, "was not found"},
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.label);
    Answer answer = client.send(request.method, request.target, request.body, request.contentType);
    EXPECT_EQ(answer.status, request.status) << answer.body;
    EXPECT_EQ(answer.contentType, "application/json");
    ASSERT_TRUE(isErrorBody(answer.json)) << answer.body;
    EXPECT_NE(answer.json["message"].get<std::string>().find(request.message), std::string::npos)
        << answer.json["message"];
    // HTTP asks for an Allow header with a 405. The comparison is exact, so the order of the
    // methods counts too.
    if (request.status == 405) {
      EXPECT_EQ(answer.allow, "GET, POST, PUT, DELETE");
    }
    // Done inside the loop, so that a service that died is reported under the label of the request
    // before it.
    expectStillServing();
  }
}

TEST_F(BadInputTest, BodiesOverOneMebibyteAreRefused) {
  // The limit itself passes: a valid object padded with blanks to exactly 1 MiB.
  std::string atLimit = R"({"name": "edge"})";
  // Fills up to 1024 * 1024 = 1,048,576 characters. JSON allows blanks after the value, so the
  // body stays valid, and the one extra blank sent below makes 1,048,577 and must give 413.
  atLimit.resize(1024 * 1024, ' ');
  EXPECT_EQ(client.post("/v3/vpns/gateways", atLimit).status, 201);

  Answer over = client.post("/v3/vpns/gateways", atLimit + " ");
  EXPECT_EQ(over.status, 413);
  ASSERT_TRUE(isErrorBody(over.json)) << over.body;
  EXPECT_EQ(over.json["message"], "The request body is larger than 1 MiB.");
  // The one gateway is "edge" from the first request; the refused body added none.
  EXPECT_EQ(client.get("/v3/vpns/gateways").json["gateways"].size(), 1u);
}

// A client on a loaded machine may send its request seconds after it connected: it is
// answered all the same, not dropped as an idle connection.
TEST_F(BadInputTest, ARequestSentWellAfterTheConnectionIsAnswered) {
  // Written out by hand, so it must bring the Host header that HTTP/1.1 requires and the empty
  // line that ends the headers.
  std::string answer = rawExchange(emulator.port(),
                                   "GET /v3/vpns/gateways HTTP/1.1\r\nHost: x\r\nX-Auth-Token: tok\r\n"
                                   "X-Auth-Project-Id: space-a\r\n\r\n",
                                   std::chrono::milliseconds(2500));
  // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST_F(BadInputTest, GarbageOnTheSocketGetsA400WithAnErrorBody) {
  // What arrives on the socket need not be HTTP at all.
  std::string answer = rawExchange(emulator.port(), "this is not HTTP\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  // The body starts after the four characters of the empty line. With false as the last argument,
  // parse gives a discarded value instead of throwing, so a broken body fails the check below and
  // not the whole program.
  auto body = Json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  EXPECT_TRUE(isErrorBody(body)) << answer;
  expectStillServing();
}

}  // namespace
}  // namespace emulator_test
