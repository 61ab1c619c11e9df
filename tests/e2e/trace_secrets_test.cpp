// Secrets that a hostile service hands back in forms the trace could miss: cut in half by
// the end of the response dump, or spelled another way; and the password that a user put
// into the endpoint's user part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::TestServer;

namespace {

const std::string kHidden = "[PRIVATE DATA HIDDEN]";
// How much of a response body the trace shows at most.
constexpr size_t kDumpLimit = size_t{1} << 20;

struct LimitCase {
  std::string label;
  std::vector<std::string> args;
  std::string method;
  std::string path;
  std::string before;    // the body up to the padding
  std::string spelling;  // the secret as the service writes it
  std::string after;     // the rest of the body
};

class SecretAcrossTheDumpLimit : public ::testing::TestWithParam<LimitCase> {};

// The secret starts a few bytes before the point where the dump stops: the dump ends
// before it, so not even its first bytes show.
TEST_P(SecretAcrossTheDumpLimit, LeavesNoPartInTheTrace) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  const size_t startsBefore = 5;
  const std::string padding(kDumpLimit - startsBefore - c.before.size(), 'x');
  service.respond(c.method, c.path,
                  testsupport::reply(c.method == "GET" ? 200 : 201, c.before + padding + c.spelling + c.after));
  auto r = world.run(c.args, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string shown = "\r\n\r\n" + c.before + padding + "\n... [" +
                            std::to_string(c.spelling.size() + c.after.size()) + " more bytes not shown]\n\n";
  EXPECT_NE(r.err.find(shown), std::string::npos) << r.err.substr(r.err.size() - 200);
}

const std::string kListingStart = R"({"ikepolicies":[{"name":"p1","note":")";
const std::string kCreatedStart = R"({"ipsec_site_connection":{"name":"c1","note":")";
const std::string kKey = "Psk-Across-The-Limit-42";

INSTANTIATE_TEST_SUITE_P(
    Secrets, SecretAcrossTheDumpLimit,
    ::testing::Values(
        LimitCase{"token", {"ikes"}, "GET", "/v3/vpns/ikepolicies", kListingStart, PluginEnv::kToken, R"("}]})"},
        LimitCase{"token_with_escapes",
                  {"ikes"},
                  "GET",
                  "/v3/vpns/ikepolicies",
                  kListingStart,
                  R"(\u0074ok-e2e-5f3a9c1d7\u0062)",
                  R"("}]})"},
        LimitCase{"pre_shared_key",
                  {"connection-create", "c1", "-k", kKey, "-g", "gw1"},
                  "POST",
                  "/v3/vpns/connections",
                  kCreatedStart,
                  kKey,
                  R"("}})"}),
    [](const auto& info) { return info.param.label; });

// A service that repeats the key and the token in other spellings: JSON escapes of every
// kind in the body (an escaped slash, escaped non-ASCII letters, upper-case hex, a
// surrogate pair, one escaped letter of the token) and percent-encoding in headers.
TEST(SecretSpellings, EveryFormThatReadsBackAsASecretIsHidden) {
  const std::string key = "Z\xC3\xBCrich/\xF0\x9F\x98\x80<Key>";
  PluginEnv world;
  TestServer service;
  service.setHandler([](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_header("X-Echo-Token", "tok%2De2e-5f3a9c1d7b");
    res.set_header("X-Echo-Key", "Z%C3%BCrich%2f%F0%9F%98%80%3CKey%3E");
    res.set_content(R"({"ipsec_site_connection":{"name":"c1","note":["Z\u00fcrich\/\uD83D\uDE00\u003CKey\u003e",)"
                    R"("\u0074ok-e2e-5f3a9c1d7b","Zürich\/😀<Key>"]}})",
                    "application/json");
  });
  auto r = world.run({"connection-create", "c1", "-k", key, "-g", "gw1"},
                     {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.err.find("X-Echo-Token: " + kHidden + "\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("X-Echo-Key: " + kHidden + "\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"("note":[")" + kHidden + R"(",")" + kHidden + R"(",")" + kHidden + R"("])"), std::string::npos)
      << r.err;
}

struct StackedCase {
  std::string label;
  std::string key;
  std::string body;   // the service's answer, which repeats the key
  std::string shown;  // the answer as the trace shows it
};

class StackedSpellings : public ::testing::TestWithParam<StackedCase> {};

// A service answers a connection's creation with a failure that repeats the key in a
// spelling that stacks two encodings. The trace file shows the answer with the key
// replaced, and no spelling of the key anywhere.
TEST_P(StackedSpellings, KeyHiddenInTheTraceFile) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  service.respond("POST", "/v3/vpns/connections",
                  testsupport::reply(400, c.body, c.body[0] == '{' ? "application/json" : "text/plain"));
  // The failure message on standard output is the service's own text, as it wrote it.
  world.allowOnStandardOutput(c.key);
  const std::string file = world.root + "/t.log";
  auto r = world.run({"connection-create", "c1", "-k", c.key, "-g", "gw1"},
                     {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", file}});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string log = testsupport::readFile(file);
  EXPECT_NE(log.find("HTTP/1.1 400 Bad Request\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\n" + c.shown + "\n\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(c.body), std::string::npos) << log;
  EXPECT_NE(log.find(R"("psk":")" + kHidden + R"(")"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, StackedSpellings,
    ::testing::Values(StackedCase{"url_inside_json", "pass/word 2024",
                                  R"({"message":"see https:\/\/vpn.example\/check?psk=pass\/word%202024"})",
                                  R"({"message":"see https:\/\/vpn.example\/check?psk=)" + kHidden + R"("})"},
                      StackedCase{"form_encoded", "pass/word 2024", "rejected: psk=pass%2Fword+2024",
                                  "rejected: psk=" + kHidden},
                      StackedCase{"json_inside_a_json_string", R"(ab"cd"ef-key)",
                                  R"({"message":"bad body {\"psk\":\"ab\\\"cd\\\"ef-key\"}"})",
                                  R"({"message":"bad body {\"psk\":\")" + kHidden + R"(\"}"})"}),
    [](const auto& info) { return info.param.label; });

struct PasswordCase {
  std::string label;
  std::string password;  // as written in the URL
  std::string sent;      // as the server receives it
  bool traced;
  int status;
  std::string body;
  std::string where;  // "out" or "err"
  std::string shown;  // what that output holds, "HOST" standing for host and port
};

class EndpointPassword : public ::testing::TestWithParam<PasswordCase> {};

// The password in the endpoint's user part goes to the service as the URL asks, and is
// hidden wherever the plug-in writes the URL: the curl line, a service failure, an
// error of the request.
TEST_P(EndpointPassword, SentButNeverShown) {
  const auto& c = GetParam();
  PluginEnv world;
  if (c.sent.size() >= 4) world.addSecret(c.sent);
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(c.status, c.body, "text/plain"));
  const std::string host = "127.0.0.1:" + std::to_string(service.port());
  std::map<std::string, std::string> env = {{"CF_VPN_ENDPOINT", "http://admin:" + c.password + "@" + host}};
  if (c.traced) env["CIRRANE_TRACE"] = "true";
  auto r = world.run({"ikes"}, env);
  ASSERT_EQ(service.count(), 1u) << r.out;
  const std::string basic = service.last().header("Authorization");
  EXPECT_EQ(basic.rfind("Basic ", 0), 0u) << basic;
  std::string shown = c.shown;
  shown.replace(shown.find("HOST"), 4, host);
  EXPECT_NE((c.where == "out" ? r.out : r.err).find(shown), std::string::npos) << r.out << r.err;
  for (const auto* text : {&r.out, &r.err}) {
    EXPECT_EQ(text->find("admin:" + c.password + "@"), std::string::npos) << *text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, EndpointPassword,
    ::testing::Values(PasswordCase{"curl_line", "pw-S3cr3t%21", "pw-S3cr3t!", true, 200, R"({"ikepolicies":[]})", "err",
                                   "'http://admin:" + kHidden + "@HOST/v3/vpns/ikepolicies'\n\n"},
                      PasswordCase{"short_password_in_the_curl_line", "pw", "pw", true, 200, R"({"ikepolicies":[]})",
                                   "err", "'http://admin:" + kHidden + "@HOST/v3/vpns/ikepolicies'\n\n"},
                      PasswordCase{"service_failure", "pw-S3cr3t", "pw-S3cr3t", false, 502, "bad gateway", "out",
                                   "using service endpoint http://admin:" + kHidden + "@HOST, error code = 502"}),
    [](const auto& info) { return info.param.label; });

// A request that cannot be made or sent names its URL; the password in it is hidden.
TEST(EndpointPassword, HiddenInTheErrorsOfTheRequest) {
  struct Row {
    const char* name;
    std::string endpoint;
    std::string shown;
  };
  const Row rows[] = {
      {"NothingListens", "http://admin:pw-S3cr3t@127.0.0.1:1",
       "\"http://admin:" + kHidden + "@127.0.0.1:1/v3/vpns/ikepolicies\""},
      {"InvalidPort", "http://admin:pw-S3cr3t@127.0.0.1:x", "\"http://admin:" + kHidden + "@127.0.0.1:x"},
      {"OtherScheme", "ftp://admin:pw-S3cr3t@127.0.0.1", "Invalid URL: ftp://admin:" + kHidden + "@127.0.0.1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PluginEnv world;
    world.addSecret("pw-S3cr3t");
    auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", row.endpoint}, {"CIRRANE_TRACE", "true"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(row.shown), std::string::npos) << r.out;
  }
}

// The defaults listing shows the endpoint the run would use, its password hidden.
TEST(EndpointPassword, HiddenInTheDefaultsListing) {
  PluginEnv world;
  world.addSecret("pw-S3cr3t");
  auto r = world.run({"ikes", "-pd"}, {{"CF_VPN_ENDPOINT", "http://admin:pw-S3cr3t@127.0.0.1:1"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("(default \"http://admin:" + kHidden + "@127.0.0.1:1\")"), std::string::npos) << r.out;
}

}  // namespace
