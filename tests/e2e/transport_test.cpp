// HTTPS trust and redirects, against real loopback servers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/plugin_env.h"
#include "support/raw_server.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::RawServer;
using testsupport::TestServer;

namespace {

// A certificate authority and a server certificate for 127.0.0.1, made for this run.
class TestPki {
 public:
  TestPki() {
    dir = testsupport::makeTempDir();
    std::string cmd =
        "cd " + dir +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=test-ca "
        ">/dev/null 2>&1"
        " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1"
        " && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1";
    // The steps are joined with &&, so a zero status means that every one of them succeeded. A
    // failure is only recorded here; the tests assert ok before they use the files.
    ok = std::system(cmd.c_str()) == 0;
  }
  // A test that forks may end its child with exit(), which runs this destructor there
  // too: only the process that made the files removes them.
  ~TestPki() {
    if (::getpid() == owner) std::filesystem::remove_all(dir);
  }
  std::string dir;
  bool ok = false;
  // Set while the object is built, so a forked child inherits the parent's id here and its own
  // getpid() differs.
  pid_t owner = ::getpid();
};

// Built on the first call and shared by the HTTPS tests, so the keys are generated once per
// process, and not at all in a run that selects none of those tests.
TestPki& pki() {
  static TestPki instance;
  return instance;
}

TEST(Https, ServerVouchedForByTheGivenTrustStoreIsAccepted) {
  ASSERT_TRUE(pki().ok);
  TestServer service(pki().dir + "/server.pem", pki().dir + "/server.key");
  service.respond("GET", "/v3/vpns/gateways", testsupport::reply(200, R"({"gateways":[]})"));
  PluginEnv world;
  // The test authority is in no system trust store, so success depends on SSL_CERT_FILE reaching
  // the TLS code of the plugin.
  auto r = world.run({"gateways"}, {{"CF_VPN_ENDPOINT", service.url()}, {"SSL_CERT_FILE", pki().dir + "/ca.pem"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(service.last().header("X-Auth-Token"), PluginEnv::kToken);
}

TEST(Https, UntrustedServerIsRefusedAndGetsNoToken) {
  ASSERT_TRUE(pki().ok);
  TestServer service(pki().dir + "/server.pem", pki().dir + "/server.key");
  PluginEnv world;
  // An empty trust store: nothing vouches for the test authority.
  testsupport::writeFile(world.root + "/empty.pem", "");
  // SSL_CERT_DIR is pointed away from the system directory too; with the file alone replaced, the
  // result could still depend on certificates installed on the host.
  auto r = world.run(
      {"gateways"},
      {{"CF_VPN_ENDPOINT", service.url()}, {"SSL_CERT_FILE", world.root + "/empty.pem"}, {"SSL_CERT_DIR", world.root}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FAILED\nGet \"" + service.url() + "/v3/vpns/gateways\": "), std::string::npos) << r.out;
  // The refusal has to come during the handshake, before a request with the token in its headers
  // is written.
  EXPECT_EQ(service.count(), 0u);
}

TEST(Redirects, AnotherPortNeverReceivesTheCredentials) {
  TestServer elsewhere;
  elsewhere.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  TestServer service;
  testsupport::CannedResponse moved = testsupport::reply(307, "");
  // Both servers run on the same machine and differ in port, which is enough to make them
  // different origins. The redirect is still followed, but without the token and project id; an
  // ordinary header such as Accept goes along.
  moved.headers.push_back({"Location", elsewhere.url() + "/v3/vpns/ikepolicies"});
  service.respond("GET", "/v3/vpns/ikepolicies", moved);
  PluginEnv world;
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0) << r.out;
  ASSERT_EQ(elsewhere.count(), 1u);
  EXPECT_FALSE(elsewhere.last().hasHeader("X-Auth-Token"));
  EXPECT_FALSE(elsewhere.last().hasHeader("X-Auth-Project-Id"));
  EXPECT_EQ(elsewhere.last().header("Accept"), "application/json");
}

TEST(Redirects, SameOriginKeepsTheCredentials) {
  TestServer service;
  testsupport::CannedResponse moved = testsupport::reply(308, "");
  // A relative Location is resolved against the URL of the request, so scheme, host and port stay
  // the same and the token may be sent again.
  moved.headers.push_back({"Location", "/v3/vpns/ikepolicies-moved"});
  service.respond("GET", "/v3/vpns/ikepolicies", moved);
  service.respond("GET", "/v3/vpns/ikepolicies-moved", testsupport::reply(200, R"({"ikepolicies":[]})"));
  PluginEnv world;
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0) << r.out;
  // The first request and the followed one. Without this check, last() could be the original
  // request, whose token proves nothing about the redirect.
  ASSERT_EQ(service.count(), 2u);
  EXPECT_EQ(service.last().header("X-Auth-Token"), PluginEnv::kToken);
}

struct MethodCase {
  int status;
  std::string method;  // method of the second request
  bool bodyKept;
};

class RedirectedCreate : public ::testing::TestWithParam<MethodCase> {};

TEST_P(RedirectedCreate, FollowsTheStatusRules) {
  const auto& c = GetParam();
  TestServer service;
  testsupport::CannedResponse moved = testsupport::reply(c.status, "");
  moved.headers.push_back({"Location", "/v3/vpns/elsewhere"});
  service.respond("POST", "/v3/vpns/gateways", moved);
  // The target answers under the expected method only. The exit status of the run is not checked,
  // because this test is about what the second request looks like.
  service.respond(c.method, "/v3/vpns/elsewhere", testsupport::reply(201, R"({"name":"gw1"})"));
  PluginEnv world;
  world.run({"gateway-create", "gw1"}, {{"CF_VPN_ENDPOINT", service.url()}});
  ASSERT_EQ(service.count(), 2u);
  EXPECT_EQ(service.last().method, c.method);
  // After 301, 302 or 303 the POST becomes a GET with an empty body; after 307 or 308 the same
  // JSON is posted again.
  EXPECT_EQ(service.last().body, c.bodyKept ? R"({"name":"gw1"})" : "");
}

INSTANTIATE_TEST_SUITE_P(Statuses, RedirectedCreate,
                         ::testing::Values(MethodCase{301, "GET", false}, MethodCase{302, "GET", false},
                                           MethodCase{303, "GET", false}, MethodCase{307, "POST", true},
                                           MethodCase{308, "POST", true}),
                         [](const auto& info) { return std::to_string(info.param.status); });

class HttpsToHttp : public ::testing::TestWithParam<int> {};

// The body of a connection create carries the pre-shared key and the headers the token:
// what went out encrypted is never sent again in clear text, whatever the status.
TEST_P(HttpsToHttp, IsRefusedAndThePlainServerSeesNothing) {
  ASSERT_TRUE(pki().ok);
  TestServer plain;
  // A followed 302 would arrive as GET, a followed 307 or 308 as POST. Both are given a good
  // answer, so a redirect that was wrongly followed would end in success and not in some unrelated
  // error.
  plain.respond("POST", "/v3/vpns/connections", testsupport::reply(201, R"({"name":"c1"})"));
  plain.respond("GET", "/v3/vpns/connections", testsupport::reply(200, R"({"name":"c1"})"));
  TestServer service(pki().dir + "/server.pem", pki().dir + "/server.key");
  testsupport::CannedResponse moved = testsupport::reply(GetParam(), "");
  moved.headers.push_back({"Location", plain.url() + "/v3/vpns/connections"});
  service.respond("POST", "/v3/vpns/connections", moved);
  PluginEnv world;
  auto r = world.run({"connection-create", "c1", "-k", "sekrit-psk-1", "-g", "gw1"},
                     {{"CF_VPN_ENDPOINT", service.url()}, {"SSL_CERT_FILE", pki().dir + "/ca.pem"}});
  EXPECT_EQ(r.status, 1);
  // The text is the same for the three statuses: it names the method of the first request, Post,
  // even for 302, together with the URL of the refused target.
  EXPECT_NE(
      r.out.find("FAILED\nPost \"" + plain.url() + "/v3/vpns/connections\": redirect from https to http refused\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(service.count(), 1u);
  EXPECT_EQ(plain.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpsToHttp, ::testing::Values(302, 307, 308),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(Redirects, EndlessLoopStopsAfterTen) {
  TestServer service;
  testsupport::CannedResponse loop = testsupport::reply(302, "");
  loop.headers.push_back({"Location", "/v3/vpns/ikepolicies"});
  service.respond("GET", "/v3/vpns/ikepolicies", loop);
  PluginEnv world;
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("stopped after 10 redirects"), std::string::npos) << r.out;
  // The first request plus ten followed redirects make 11; the redirect in the eleventh answer is
  // the one refused.
  EXPECT_EQ(service.count(), 11u);
}

// --- Which line of an answer is its status line

const std::string kPage = "<html><body>database unavailable</body></html>";
const std::string kListed = R"({"ikepolicies":[{"name":"office","description":"d"}]})";

// The head must end with CRLF, since Content-Length is appended directly as the next header line.
// The length is taken from the body: kPage gives 46 and kListed gives 53, the numbers repeated in
// the expected trace dumps below.
std::string answer(const std::string& head, const std::string& body) {
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct StatusLineCase {
  std::string label;
  std::vector<std::string> answers;  // one per connection, in turn
  int exitStatus;
  std::string out;            // standard output, the server's URL as URL
  std::string responseStart;  // how the trace's dump of the final answer begins
};

class StatusLine : public ::testing::TestWithParam<StatusLineCase> {};

// Only the first line of a header block is a status line. Traced or not, the output is the
// same, and the trace shows the final answer's head as it came.
TEST_P(StatusLine, IsTheFirstLineOfTheFinalHead) {
  const auto& c = GetParam();
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "traced" : "untraced");
    // Declared before the server, whose handler holds a reference to it, so that it is destroyed
    // after the server. It restarts at 0 for the traced run, which gets the same answers again.
    std::atomic<size_t> served = 0;
    RawServer service([&](int fd, const std::string&) {
      size_t i = served++;
      // A connection beyond the list gets no bytes at all; the comparison of request counts below
      // then reports it.
      if (i < c.answers.size()) testsupport::sendAll(fd, c.answers[i]);
    });
    PluginEnv world;
    std::map<std::string, std::string> env = {{"CF_VPN_ENDPOINT", service.url()}};
    if (traced) env["CIRRANE_TRACE"] = "true";
    auto r = world.run({"ikes"}, env);
    EXPECT_EQ(r.status, c.exitStatus) << r.out;
    std::string out = c.out;
    // The search resumes behind the inserted address, so inserted text is not scanned again. In
    // kFailure this turns "service endpoint URL," into the address of this run's server, whose
    // port is not known when the table is built.
    for (size_t at = out.find("URL"); at != std::string::npos; at = out.find("URL", at + service.url().size())) {
      out.replace(at, 3, service.url());
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(service.requests().size(), c.answers.size());
    if (traced) {
      // The dump of the last answer follows the dump of the last request.
      size_t request = r.err.rfind("GET /v3/vpns/");
      ASSERT_NE(request, std::string::npos) << r.err;
      // The blank line that ends the request head is followed by two newlines of the trace. These
      // are 4 + 2 = 6 characters, so response + 6 is where the dumped answer begins. Searching
      // from the last request skips the dumps of earlier hops.
      size_t response = r.err.find("\r\n\r\n\n\n", request);
      ASSERT_NE(response, std::string::npos) << r.err;
      EXPECT_EQ(r.err.substr(response + 6, c.responseStart.size()), c.responseStart) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

const std::string kFailed = "HTTP/1.1 500 Internal Server Error\r\n";
const std::string kOk = "HTTP/1.1 200 OK\r\n";
// Reads like a status line but contains a colon, so it can stand among the headers as a name and a
// value. A parser that takes the last line starting with HTTP/ for the status would see 200 here
// instead of 500.
const std::string kFalseLine = "HTTP/1.1 200 OK: from cache\r\n";
const std::string kFailure =
    "Getting ikes in space dev...\nFAILED\nUnexpected response using service endpoint URL, "
    "error code = 500, message = " +
    kPage + "\n\n";
// The 95 spaces after "d" are 13 to fill the Description column, 79 for the five empty columns up
// to Auth Algorithm (23 + 6 + 14 + 19 + 17) and 3 behind the empty last cell, which is not padded
// to its heading.
const std::string kListingShown =
    "Getting ikes in space dev...\nName     Description   Encryption Algorithm   PFS   IKE Version   Negotiation Mode  "
    " "
    "Auth Algorithm   Lifetime(Sec)   \noffice   d" +
    std::string(95, ' ') + "\n";

// The false line is tried after another header, directly below the real status line, and in a
// redirect hop. The 100 and 103 cases put an interim head before the final one; it must appear
// neither in the result nor at the start of the dumped answer. In the redirect case the hop must
// count as 302 despite its false 200 line, so two requests are expected and the second answer
// decides: exit status 1 with code 500.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatusLine,
    ::testing::Values(
        StatusLineCase{"false_status_line_in_an_error",
                       {answer(kFailed + "Content-Type: text/html\r\n" + kFalseLine, kPage)},
                       1,
                       kFailure,
                       kFailed + "Content-Type: text/html\r\n" + kFalseLine + "Content-Length: 46\r\n\r\n" + kPage},
        StatusLineCase{"continue_before_a_success",
                       {"HTTP/1.1 100 Continue\r\n\r\n" + answer(kOk, kListed)},
                       0,
                       kListingShown,
                       kOk + "Content-Length: 53\r\n\r\n" + kListed},
        StatusLineCase{"early_hints_before_a_success",
                       {"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" + answer(kOk, kListed)},
                       0,
                       kListingShown,
                       kOk + "Content-Length: 53\r\n\r\n" + kListed},
        StatusLineCase{"continue_before_an_error",
                       {"HTTP/1.1 100 Continue\r\n\r\n" + answer(kFailed + kFalseLine, kPage)},
                       1,
                       kFailure,
                       kFailed + kFalseLine},
        StatusLineCase{"early_hints_before_an_error",
                       {"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" + answer(kFailed, kPage)},
                       1,
                       kFailure,
                       kFailed + "Content-Length: 46\r\n\r\n"},
        StatusLineCase{"false_status_line_in_a_redirect_hop",
                       {answer("HTTP/1.1 302 Found\r\n" + kFalseLine + "Location: /v3/vpns/moved\r\n", "moved"),
                        answer(kFailed + kFalseLine, kPage)},
                       1,
                       kFailure,
                       kFailed + kFalseLine}),
    [](const auto& info) { return info.param.label; });

TEST(Endpoint, CommandLineEndpointWinsOverTheEnvironment) {
  TestServer chosen;
  chosen.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  TestServer ignored;
  PluginEnv world;
  // The trailing slash must not be doubled when the path is appended: the server has to see
  // /v3/vpns/ikepolicies, not //v3/vpns/ikepolicies.
  auto r = world.run({"ikes", "--service-endpoint", chosen.url() + "/"}, {{"CF_VPN_ENDPOINT", ignored.url()}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(chosen.count(), 1u);
  EXPECT_EQ(chosen.last().target, "/v3/vpns/ikepolicies");
  EXPECT_EQ(ignored.count(), 0u);
}

struct EndpointCase {
  std::string label;
  std::string value;
  std::string message;
};

class InvalidEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(InvalidEndpoint, IsRefusedBeforeAnythingIsSent) {
  PluginEnv world;
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", GetParam().value}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "FAILED\nError on getting service endpoint: " + GetParam().message + "\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Environment, InvalidEndpoint,
    ::testing::Values(EndpointCase{"other_scheme", "ftp://vpn.example.test", "Invalid URL: ftp://vpn.example.test"},
                      EndpointCase{"host_and_port", "localhost:8080", "Invalid URL: localhost:8080"},
                      EndpointCase{"address_and_port", "127.0.0.1:8080",
                                   "parse \"127.0.0.1:8080\": first path segment in URL cannot contain colon"},
                      EndpointCase{"no_scheme", "://x", "parse \"://x\": missing protocol scheme"},
                      EndpointCase{"bad_port", "http://h:x", "parse \"http://h:x\": invalid port \":x\" after host"}),
    [](const auto& info) { return info.param.label; });

TEST(Endpoint, SchemeInCapitalsIsAccepted) {
  PluginEnv world;
  // No server is needed, since the run only prints the endpoint as a default. The scheme is
  // compared without regard to case but shown as it was written.
  auto r = world.run({"ikes", "-pd"}, {{"CF_VPN_ENDPOINT", "HTTPS://vpn.example.test"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("(default \"HTTPS://vpn.example.test\")"), std::string::npos) << r.out;
}

TEST(Endpoint, DefaultIsDerivedFromTheTargetedApi) {
  PluginEnv world;
  world.writeSession("g", "dev", "https://api.eu.example.test");
  // A host that starts with "api." gets "vpn." in its place: api.eu.example.test becomes
  // vpn.eu.example.test. The second session has no dot after "api", so "vpn-" is put in front of
  // the whole host and the request URL carries port 443.
  auto r = world.run({"ikes", "-pd"});
  EXPECT_NE(r.out.find("(default \"https://vpn.eu.example.test\")"), std::string::npos) << r.out;
  // The request itself goes to the derived service host; a target that makes no valid
  // URL shows the derivation without any network traffic.
  world.writeSession("g", "dev", "https://api example");
  auto bad = world.run({"ikes"});
  EXPECT_NE(bad.out.find("FAILED\nError on creating request: parse \"https://vpn-api example:443/v3/vpns/"
                         "ikepolicies\": invalid character \" \" in host name\n"),
            std::string::npos)
      << bad.out;
}

}  // namespace

namespace {

// The HTTP library is opened only when a request is prepared. One that cannot be opened
// fails the request with the reason, and nothing is sent; a command that sends nothing
// never needs it.
TEST(HttpLibrary, UnusableLibraryFailsTheRequestWithTheReason) {
  TestServer service;
  PluginEnv world;
  const std::string libs = world.root + "/lib";
  // The loader searches LD_LIBRARY_PATH before the system directories, so it meets this text file
  // under the library's name even where a working libcurl is installed.
  testsupport::writeFile(libs + "/libcurl.so.4", "not a library\n");
  auto r = world.run({"gateways"}, {{"CF_VPN_ENDPOINT", service.url()}, {"LD_LIBRARY_PATH", libs}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FAILED\nGet \"" + service.url() + "/v3/vpns/gateways\": cannot load the HTTP library: " + libs +
                       "/libcurl.so.4: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(service.count(), 0u);

  auto metadata = world.run({"SendMetadata"}, {{"LD_LIBRARY_PATH", libs}});
  EXPECT_EQ(metadata.status, 0) << metadata.err;
  // rfind with position 0 can match only at the start, so this checks the prefix of the output
  // without scanning the rest.
  EXPECT_EQ(metadata.out.rfind("{\"Name\":\"vpn\"", 0), 0u) << metadata.out.substr(0, 200);
}

}  // namespace
