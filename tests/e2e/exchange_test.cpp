// How answers of the service, and failures on the way to it, end a command.
#include <gtest/gtest.h>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::TestServer;

namespace {

struct AnswerCase {
  // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
  // made of letters, digits and underscores.
  std::string label;
  std::vector<std::string> args;
  std::string method;
  // Given without a query: `ike x` asks for this path with `?name=x` added, and the answer
  // registered for the bare path still serves it.
  std::string path;
  int status;
  std::string body;
  std::string contentType;
  int exitStatus;
  std::string outEnd;  // expected end of standard output ("@URL" stands for the service's address)
};

// Holds no state. The plain TESTs below can share its name because the instantiated suite is
// registered as FailureTable/ServiceAnswers.
class ServiceAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Checks the exit status and the tail of standard output. Comparing the tail lets a row leave out
// the progress line, such as `Getting ikes in space dev...`, and state what follows it.
TEST_P(ServiceAnswers, EndTheCommandAsDocumented) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  service.respond(c.method, c.path, testsupport::reply(c.status, c.body, c.contentType));
  auto r = world.run(c.args, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, c.exitStatus) << r.out;
  std::string expected = c.outEnd;
  // The service's address is known only at run time, so the four characters of `@URL` are replaced
  // here. A row without the mark gives npos, on which replace would throw; a second mark in a row
  // would stay.
  size_t at = expected.find("@URL");
  if (at != std::string::npos) expected.replace(at, 4, service.url());
  // Without this stop the unsigned subtraction below could wrap: 10 characters of output against
  // 30 expected gives a position near the top of size_t, and substr would throw instead of
  // reporting a mismatch.
  ASSERT_GE(r.out.size(), expected.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected) << r.out;
}

const std::string kJson = "application/json";

// A failure is printed as `FAILED`, the message and two line ends. Messages built from a bare
// status, such as `Error on getting ikes: 302`, bring a line end of their own, hence three in
// those rows. A 401 with a JSON object puts the hint straight after the service's message, with no
// blank between. A status in the 200s is not enough: 202 for a show, 200 for a create and 201 for
// an update fail, and the accepted show prints its object first.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, ServiceAnswers,
    ::testing::Values(
        AnswerCase{"unauthorized_with_message",
                   {"ikes"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   401,
                   R"({"message":"Token expired."})",
                   kJson,
                   1,
                   "FAILED\nToken expired.UNAUTHORIZED. Containers are not ready or the container network may be "
                   "down.\n\n"},
        AnswerCase{"unauthorized_empty_object",
                   {"ikes"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   401,
                   "{}",
                   kJson,
                   1,
                   "FAILED\nUNAUTHORIZED. Containers are not ready or the container network may be down.\n\n"},
        AnswerCase{"unauthorized_not_json",
                   {"ikes"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   401,
                   "denied",
                   "text/plain",
                   1,
                   "FAILED\nUnexpected response using service endpoint @URL, error code = 401, message = denied\n\n"},
        AnswerCase{"not_found_description",
                   {"ike", "x"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   404,
                   R"({"message":"","description":"No such policy"})",
                   kJson,
                   1,
                   "FAILED\nNo such policy\n\n"},
        AnswerCase{
            "not_found_nothing", {"ike", "x"}, "GET", "/v3/vpns/ikepolicies", 404, "{}", kJson, 1, "FAILED\n\n\n"},
        AnswerCase{"bad_gateway_html",
                   {"gateways"},
                   "GET",
                   "/v3/vpns/gateways",
                   502,
                   "<html>bad gateway</html>",
                   "text/html",
                   1,
                   "FAILED\nUnexpected response using service endpoint @URL, error code = 502, message = "
                   "<html>bad gateway</html>\n\n"},
        AnswerCase{"delete_no_content",
                   {"ike-delete", "x"},
                   "DELETE",
                   "/v3/vpns/ikepolicies",
                   204,
                   "",
                   kJson,
                   1,
                   "Deleting ike 'x' in space dev...\nFAILED\nError on umarshalling response body: unexpected end of "
                   "JSON input\n\n"},
        AnswerCase{"show_html_on_success",
                   {"ike", "x"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   200,
                   "<html></html>",
                   "text/html",
                   1,
                   "FAILED\nError on umarshalling response body: invalid character '<' looking for beginning of "
                   "value\n\n"},
        AnswerCase{"array_answer",
                   {"ikes"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   200,
                   "[]",
                   kJson,
                   1,
                   "FAILED\nJSON was not understood!\n\n"},
        AnswerCase{"listing_with_count",
                   {"ikes"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   200,
                   R"({"count":1,"ikepolicies":[]})",
                   kJson,
                   1,
                   "FAILED\ncount is of a type I don't know how to handle.\n\n"},
        AnswerCase{"listing_of_texts",
                   {"ipsecs"},
                   "GET",
                   "/v3/vpns/ipsecpolicies",
                   200,
                   R"({"ipsecpolicies":["a"]})",
                   kJson,
                   1,
                   "FAILED\nipsecpolicies is of a type I don't know how to handle.\n\n"},
        AnswerCase{"lifetime_not_object",
                   {"ike", "x"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   200,
                   R"({"name":"x","lifetime":3600})",
                   kJson,
                   1,
                   "FAILED\nlifetime is of a type I don't know how to handle.\n\n"},
        AnswerCase{"show_accepted",
                   {"ike", "x"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   202,
                   R"({"name":"x"})",
                   kJson,
                   1,
                   "Name:                   x   \nDescription:               \nEncryption Algorithm:      \n"
                   "PFS:                       \nIKE Version:               \nNegotiation Mode:          \n"
                   "Auth Algorithm:            \nLifetime(Sec):             \nFAILED\nError on getting ike: 202\n\n\n"},
        AnswerCase{"create_answered_200",
                   {"gateway-create", "gw1"},
                   "POST",
                   "/v3/vpns/gateways",
                   200,
                   R"({"name":"gw1"})",
                   kJson,
                   1,
                   "FAILED\nError on creating gateway: 200\n\n\n"},
        AnswerCase{"update_answered_201",
                   {"connection-update", "c1"},
                   "PUT",
                   "/v3/vpns/connections",
                   201,
                   R"({"name":"c1"})",
                   kJson,
                   1,
                   "FAILED\nError on updating connection: 201\n\n\n"},
        AnswerCase{"delete_answered_202",
                   {"ipsec-delete", "p"},
                   "DELETE",
                   "/v3/vpns/ipsecpolicies",
                   202,
                   "{}",
                   kJson,
                   1,
                   "FAILED\nError: 202\n\n\n"},
        AnswerCase{"redirect_without_location",
                   {"ikes"},
                   "GET",
                   "/v3/vpns/ikepolicies",
                   302,
                   "{}",
                   kJson,
                   1,
                   "FAILED\nError on getting ikes: 302\n\n\n"}),
    [](const auto& info) { return info.param.label; });

TEST(ServiceAnswers, InvalidUtf8IsShownAsReplacementCharacters) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies",
                  testsupport::reply(200, "{\"ikepolicies\":[{\"name\":\"a\xff\xfe\"}]}"));
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  // Each of the two bad bytes becomes its own U+FFFD, EF BF BD in UTF-8. The four blanks show that
  // widths count characters: the cell has three, one blank fills it to the width of the title
  // `Name`, and three separate the columns. Counted as seven bytes, it would be followed by three.
  EXPECT_NE(r.out.find("\na\xEF\xBF\xBD\xEF\xBF\xBD    "), std::string::npos) << r.out;
}

// When an answer carries both texts, the message is shown and the description dropped. The
// not_found_description row covers the other case, where an empty message lets the description
// through.
TEST(ServiceAnswers, ConflictShowsTheServiceMessage) {
  PluginEnv world;
  TestServer service;
  service.respond(
      "DELETE", "/v3/vpns/gateways",
      testsupport::reply(409, R"({"message":"Gateway gw1 is used by connection site-a","description":"x"})"));
  auto r = world.run({"gateway-delete", "gw1"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Deleting gateway 'gw1' in space dev...\nFAILED\nGateway gw1 is used by connection site-a\n\n");
}

// The service's text must reach the output as data. Used as a format string, its `%s` and `%d`
// would be expanded or misread.
TEST(ServiceAnswers, MessageWithPercentSignsIsPrintedAsItIs) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(400, R"({"message":"100% %s %d %v wrong"})"));
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.out, "Getting ikes in space dev...\nFAILED\n100% %s %d %v wrong\n\n");
}

// No server is started: the run counts on nothing listening on loopback port 1, so the connection
// fails and there is no answer to take a message from.
TEST(NoAnswer, ClosedPortEndsWithTheTransportError) {
  PluginEnv world;
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", "http://127.0.0.1:1"}});
  EXPECT_EQ(r.status, 1);
  // rfind from position 0 matches at the start or not at all, so 0 means that the output begins
  // with this text. The transport's own wording after the colon is left open.
  EXPECT_EQ(r.out.rfind("Getting ikes in space dev...\nFAILED\nGet \"http://127.0.0.1:1/v3/vpns/ikepolicies\": ", 0),
            0u)
      << r.out;
}

TEST(NoAnswer, UnsupportedSchemeOfAGivenEndpoint) {
  PluginEnv world;
  auto r = world.run({"ikes", "--service-endpoint", "ftp://127.0.0.1:1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FAILED\nGet \"ftp://127.0.0.1:1/v3/vpns/ikepolicies\": unsupported protocol scheme \"ftp\"\n"),
            std::string::npos)
      << r.out;
}

struct TokenCase {
  std::string label;
  // Shell text handed to writeCf; what it prints and its exit status are what the plug-in gets
  // when it asks the cloud CLI for a token.
  std::string script;
};

class TokenRetrieval : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenRetrieval, WithoutAUsableSessionNothingIsSent) {
  PluginEnv world;
  TestServer service;
  world.writeCf(GetParam().script);
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Getting ikes in space dev...\nFAILED\nError on creating request: UNAUTHORIZED. Use 'cirrane login' to "
            "login.\n\n");
  EXPECT_EQ(service.count(), 0u);
}

// Three of the rows exit with 0 and still count as no session, because their output lacks the
// lower-case word `bearer`. `Bearer abc` fails on its capital, so the marker is matched with case.
INSTANTIATE_TEST_SUITE_P(Session, TokenRetrieval,
                         ::testing::Values(TokenCase{"not_logged_in", "echo 'Not logged in.' >&2\nexit 1\n"},
                                           TokenCase{"no_marker", "echo 'token abc'\nexit 0\n"},
                                           TokenCase{"marker_in_capitals", "echo 'Bearer abc'\nexit 0\n"},
                                           TokenCase{"empty_output", "exit 0\n"}),
                         [](const auto& info) { return info.param.label; });

// With this PATH the CLI cannot be found. The login message, rather than a `Get ...` transport
// error for the closed port, shows that the run stops before connecting.
TEST(TokenRetrieval, NoCloudCliOnThePath) {
  PluginEnv world;
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", "http://127.0.0.1:1"}, {"PATH", "/nonexistent"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error on creating request: UNAUTHORIZED. Use 'cirrane login' to login."), std::string::npos);
}

TEST(TokenRetrieval, TextBeforeTheMarkerAndBlanksAroundAreDropped) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  // The text up to and including the marker is dropped, the `Getting token...` line with it, and
  // the white space around the rest is trimmed: `   tok-1  ` becomes `tok-1`.
  world.writeCf("echo 'Getting token...'\necho '  bearer   tok-1  '\nexit 0\n");
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(service.last().header("X-Auth-Token"), "tok-1");
}

TEST(Space, NoTargetedSpaceSendsAnEmptyProjectId) {
  PluginEnv world;
  world.writeSession("", "");
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  // The header goes out with an empty value; the trace shows what was sent.
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("-H 'X-Auth-Project-Id: ' "), std::string::npos) << r.err;
  // The same header in the dump of the request, where lines end in CR LF. The line ends on both
  // sides pin a whole line with nothing after the blank.
  EXPECT_NE(r.err.find("\r\nX-Auth-Project-Id: \r\n"), std::string::npos) << r.err;
}

TEST(Space, SessionOfAnotherFormatVersionReadsEmpty) {
  PluginEnv world;
  // The last argument is the format version written to the file. With 2, the GUID and the name are
  // ignored although both are set, and the command goes on as if no space were targeted.
  world.writeSession("guid-x", "prod", "https://api.example.test", 2);
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Getting ikes in space ...");
  EXPECT_EQ(service.last().header("X-Auth-Project-Id"), "");
}

}  // namespace
