// A hostile service: answers that are huge, absurdly nested, malformed on the wire or cut
// off. Whatever arrives, the plug-in ends with status 0 or 1 and says what happened; it
// never crashes, hangs or runs out of memory. Redirect loops, redirects to another port
// and untrusted certificates are covered with the transport tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/plugin_env.h"
#include "support/raw_server.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::ProcessResult;
using testsupport::RawServer;
using testsupport::TestServer;

namespace {

// g++ announces the address checker with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_TEST_UNDER_ADDRESS_CHECKER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_TEST_UNDER_ADDRESS_CHECKER
#endif
#endif

// A run that cannot take the suite down with it: the plug-in is killed after a generous
// while (a kill shows as status 137, which no check below accepts) and, in builds without
// the address checker (which needs a vast address space of its own), its address space
// is capped so that an unbounded allocation ends as a failure instead of swapping.
ProcessResult runBounded(PluginEnv& world, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& extraEnv) {
  std::map<std::string, std::string> env = world.env;
  for (const auto& [k, v] : extraEnv) env[k] = v;
  std::vector<std::string> wrapped = {"-s", "KILL", "120"};
#if !defined(HOSTILE_TEST_UNDER_ADDRESS_CHECKER)
  wrapped.insert(wrapped.end(), {"/usr/bin/prlimit", "--as=2147483648", "--"});
#endif
  wrapped.push_back(CIRRANE_VPN_EXE);
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  ProcessResult r = testsupport::runProcess("/usr/bin/timeout", wrapped, env);
  EXPECT_EQ(r.out.find(PluginEnv::kToken), std::string::npos) << "token on stdout";
  EXPECT_EQ(r.err.find(PluginEnv::kToken), std::string::npos) << "token on stderr";
  // Running out of memory would surface as an escaped exception.
  EXPECT_EQ(r.err.find("internal error"), std::string::npos) << r.err;
  return r;
}

std::string head(const std::string& statusLine, const std::vector<std::string>& headers) {
  std::string out = statusLine + "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  return out + "\r\n";
}

// --- Answers cut short or framed oddly on the wire --------------------------------------

struct WireCase {
  std::string label;
  std::function<void(int fd)> answer;
  int exitStatus;
  std::string message;  // expected within standard output
};

class BrokenWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(BrokenWire, EndsWithAStatusAndAMessage) {
  const auto& c = GetParam();
  RawServer service([&](int fd, const std::string&) { c.answer(fd); });
  PluginEnv world;
  auto r = runBounded(world, {"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, c.exitStatus) << r.out << r.err;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(service.requests().size(), 1u);
}

const std::string kListing = R"({"ikepolicies":[{"name":"office","description":"d"}]})";

INSTANTIATE_TEST_SUITE_P(
    Answers, BrokenWire,
    ::testing::Values(
        WireCase{"body_shorter_than_its_length",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Content-Length: 500"}) +
                               R"({"ikepolicies":[)");
                 },
                 1, "FAILED\nError on reading response body: "},
        WireCase{"connection_closed_inside_a_chunk",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Transfer-Encoding: chunked"}) +
                               "40\r\n{\"ikepolicies\":[{\"name\":");
                 },
                 1, "FAILED\nError on reading response body: "},
        WireCase{"connection_reset_mid_body",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.1 200 OK", {"Content-Type: application/json", "Content-Length: 100000"}) +
                               std::string(5000, ' '));
                   testsupport::resetOnClose(fd);
                 },
                 1, "FAILED\n"},
        WireCase{"closed_before_any_answer", [](int) {}, 1, "FAILED\nGet \"http://127.0.0.1:"},
        WireCase{"http10_answer_without_length",
                 [](int fd) {
                   testsupport::sendAll(fd, head("HTTP/1.0 200 OK", {"Content-Type: application/json"}) + kListing);
                 },
                 0, "\noffice   d"},
        WireCase{"http10_answer_cut_by_the_close",
                 [](int fd) {
                   testsupport::sendAll(
                       fd, head("HTTP/1.0 200 OK", {"Content-Type: application/json"}) + R"({"ikepolicies":[{"name")");
                 },
                 1, "FAILED\nError on umarshalling response body: unexpected end of JSON input"},
        WireCase{"not_http_at_all", [](int fd) { testsupport::sendAll(fd, "SSH-2.0-hello\r\n\r\n"); }, 1,
                 "FAILED\nGet \"http://127.0.0.1:"},
        WireCase{"header_line_of_a_megabyte",
                 [](int fd) {
                   testsupport::sendAll(
                       fd,
                       head("HTTP/1.1 200 OK", {"X-Filler: " + std::string(1 << 20, 'h'), "Content-Length: 2"}) + "{}");
                 },
                 1, "FAILED\n"}),
    [](const auto& info) { return info.param.label; });

// --- Answers of absurd size or shape ---------------------------------------------------

TEST(HugeAnswer, HundredMegabyteBodyIsReadAndShown) {
  const size_t padding = size_t{100} << 20;
  RawServer service([&](int fd, const std::string&) {
    const std::string before = R"({"ikepolicies":[{"name":"big","description":")";
    const std::string after = R"("}]})";
    std::string answer =
        head("HTTP/1.1 200 OK", {"Content-Type: application/json",
                                 "Content-Length: " + std::to_string(before.size() + padding + after.size())});
    if (!testsupport::sendAll(fd, answer + before)) return;
    const std::string chunk(1 << 20, 'x');
    for (size_t sent = 0; sent < padding; sent += chunk.size()) {
      if (!testsupport::sendAll(fd, chunk)) return;
    }
    testsupport::sendAll(fd, after);
  });
  PluginEnv world;
  auto r = runBounded(world, {"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The listing shortens the description, so the output stays small.
  EXPECT_NE(r.out.find("\nbig    xxxxxxxxxxxxxxx..."), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_LT(r.out.size(), 4096u);
}

struct DeepCase {
  std::string label;
  std::vector<std::string> args;
  int status;
  std::string message;
};

class MillionDeep : public ::testing::TestWithParam<DeepCase> {};

// A million opening brackets: the decoder refuses the document long before the end, and
// nothing on the way (the trace's masking included) recurses over it.
TEST_P(MillionDeep, IsRefusedAsADecodingError) {
  const auto& c = GetParam();
  const std::string deep = R"({"ikepolicies":)" + std::string(1000000, '[');
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(c.status, deep));
  PluginEnv world;
  auto r = runBounded(world, c.args, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MillionDeep,
    ::testing::Values(
        DeepCase{"listing", {"ikes"}, 200, "FAILED\nError on umarshalling response body: exceeded max depth"},
        DeepCase{
            "listing_traced", {"ikes", "-v"}, 200, "FAILED\nError on umarshalling response body: exceeded max depth"},
        DeepCase{"error_answer", {"ikes"}, 500, "FAILED\nUnexpected response using service endpoint "}),
    [](const auto& info) { return info.param.label; });

// --- Invalid UTF-8 wherever names are shown --------------------------------------------

struct Utf8Case {
  std::string label;
  std::vector<std::string> args;
  std::string path;
  int status;
  std::string body;
  int exitStatus;
  std::string shown;  // expected within standard output
};

class InvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidUtf8, IsReplacedNotFatal) {
  const auto& c = GetParam();
  TestServer service;
  service.respond("GET", c.path, testsupport::reply(c.status, c.body));
  PluginEnv world;
  auto r = runBounded(world, c.args, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(r.status, c.exitStatus) << r.out;
  EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(Names, InvalidUtf8,
                         ::testing::Values(Utf8Case{"truncated_sequence_in_a_shown_name",
                                                    {"ike", "x"},
                                                    "/v3/vpns/ikepolicies",
                                                    200,
                                                    "{\"name\":\"site\xE2\x82\"}",
                                                    0,
                                                    "Name:                   site" + kReplacement},
                                           Utf8Case{"overlong_slash_in_a_listed_name",
                                                    {"ipsecs"},
                                                    "/v3/vpns/ipsecpolicies",
                                                    200,
                                                    "{\"ipsecpolicies\":[{\"name\":\"a\xC0\xAF\"}]}",
                                                    0,
                                                    "\na" + kReplacement + kReplacement},
                                           Utf8Case{"encoded_surrogate_in_a_gateway_name",
                                                    {"gateways"},
                                                    "/v3/vpns/gateways",
                                                    200,
                                                    "{\"gateways\":[{\"name\":\"\xED\xA0\x80gw\"}]}",
                                                    0,
                                                    "\n" + kReplacement + kReplacement + kReplacement + "gw"},
                                           Utf8Case{"invalid_bytes_in_a_member_name",
                                                    {"connections"},
                                                    "/v3/vpns/connections",
                                                    200,
                                                    "{\"connections\":[{\"name\":\"c\",\"\xFF\xFE\":1}]}",
                                                    0,
                                                    "\nc "},
                                           Utf8Case{"invalid_bytes_in_the_listing_name",
                                                    {"ikes"},
                                                    "/v3/vpns/ikepolicies",
                                                    200,
                                                    "{\"ike\xFFpolicies\":3}",
                                                    1,
                                                    "FAILED\nike" + kReplacement +
                                                        "policies is of a type I don't know how to handle."},
                                           Utf8Case{"invalid_bytes_in_an_error_message",
                                                    {"ikes"},
                                                    "/v3/vpns/ikepolicies",
                                                    404,
                                                    "{\"message\":\"no \xF8\x88\x80\x80\x80 such\"}",
                                                    1,
                                                    "FAILED\nno "}),
                         [](const auto& info) { return info.param.label; });

}  // namespace
