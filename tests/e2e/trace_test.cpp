// The request trace: where it goes, what it shows, and that it never shows a secret.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::TestServer;

namespace {

const char* kPsk = "psk-Very-Secret-42";

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    world.addSecret(kPsk);
    service.respond("POST", "/v3/vpns/connections",
                    testsupport::reply(201, std::string(R"({"name":"c1","psk":")") + kPsk + R"(","nested":{"psk":")" +
                                                kPsk + R"("},"status":"PENDING_CREATE"})"));
    service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  }
  PluginEnv world;
  TestServer service;
};

TEST_F(Trace, GetShowsCurlLineRequestAndResponseOnStandardError) {
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0);
  std::string curl =
      "curl -s -L -X GET -H 'Accept: application/json' -H 'X-Auth-Token: [PRIVATE DATA HIDDEN]' "
      "-H 'X-Auth-Project-Id: space-guid-1'  " +
      service.url() + "/v3/vpns/ikepolicies\n\n";
  EXPECT_EQ(r.err.rfind(curl, 0), 0u) << r.err;
  std::string requestDump = "GET /v3/vpns/ikepolicies HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                            "\r\nUser-Agent: cirrane-vpn/1.5.2\r\nAccept: application/json\r\n"
                            "X-Auth-Token: [PRIVATE DATA HIDDEN]\r\nX-Auth-Project-Id: space-guid-1\r\n\r\n\n\n";
  EXPECT_EQ(r.err.substr(curl.size(), requestDump.size()), requestDump);
  std::string rest = r.err.substr(curl.size() + requestDump.size());
  EXPECT_EQ(rest.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << rest;
  EXPECT_NE(rest.find("\r\n\r\n{\"ikepolicies\":[]}\n\n"), std::string::npos) << rest;
  // Standard output is unchanged by tracing.
  EXPECT_EQ(r.out, "Getting ikes in space dev...\nNo resources were found.\n\n");
}

TEST_F(Trace, PreSharedKeysAreHiddenWhereverTheyAppear) {
  auto r = world.run({"connection-create", "c1", "-k", kPsk, "-g", "gw1"},
                     {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.out;
  // The request that is sent carries the key.
  EXPECT_EQ(service.last().body, std::string(R"({"name":"c1","psk":")") + kPsk + R"(","dpd":{},"gateway_name":"gw1"})");
  EXPECT_NE(r.err.find(R"(--data '{"name":"c1","psk":"[PRIVATE DATA HIDDEN]","dpd":{},"gateway_name":"gw1"}' )"),
            std::string::npos)
      << r.err;
  // The dump shows the masked body with its own length.
  std::string shown = R"({"name":"c1","psk":"[PRIVATE DATA HIDDEN]","dpd":{},"gateway_name":"gw1"})";
  EXPECT_NE(r.err.find("Content-Length: " + std::to_string(shown.size()) + "\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\r\n\r\n" + shown + "\n\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"("nested":{"psk":"[PRIVATE DATA HIDDEN]"})"), std::string::npos) << r.err;
}

TEST_F(Trace, FileTraceIsAppendedAcrossRuns) {
  std::string file = world.root + "/trace.log";
  auto first = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", file}});
  auto second = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", file}});
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(second.err, "");
  std::string log = testsupport::readFile(file);
  size_t firstCurl = log.find("curl -s -L -X GET");
  ASSERT_NE(firstCurl, std::string::npos);
  EXPECT_NE(log.find("curl -s -L -X GET", firstCurl + 1), std::string::npos);
  EXPECT_EQ(log.find(PluginEnv::kToken), std::string::npos);
}

TEST_F(Trace, UnopenableTraceFileFallsBackToStandardError) {
  std::string file = world.root + "/missing-dir/trace.log";
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", file}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("An error occurred when creating log file '" + file + "':\nopen " + file +
                            ": no such file or directory\n\n",
                        0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("curl -s -L -X GET"), std::string::npos);
}

// The token the stand-in `cf` hands out differs from the one in the session file, so
// only hiding the token that was sent keeps it out of the trace.
TEST(TraceSecrets, TokenTheServiceRepeatsIsHidden) {
  PluginEnv world;
  TestServer service;
  service.setHandler([](const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.get_header_value("X-Auth-Token");
    res.set_header("X-Echo-Token", token);
    res.set_content(R"({"ikepolicies":[{"name":"p1","tenant_id":")" + token + R"("}]})", "application/json");
  });
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(service.last().header("X-Auth-Token"), PluginEnv::kToken);
  EXPECT_NE(r.err.find("X-Echo-Token: [PRIVATE DATA HIDDEN]\r\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"({"ikepolicies":[{"name":"p1","tenant_id":"[PRIVATE DATA HIDDEN]"}]})"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("p1"), std::string::npos) << r.out;
}

struct KeyEchoCase {
  std::string label;
  std::vector<std::string> args;
  std::string method;
  std::string path;
  std::string progress;
};

class KeyInAServiceMessage : public ::testing::TestWithParam<KeyEchoCase> {};

TEST_P(KeyInAServiceMessage, HiddenInTheTraceShownAsWrittenOnStandardOutput) {
  const auto& c = GetParam();
  const std::string key = "Psk-S3cr3t";
  PluginEnv world;
  world.allowOnStandardOutput(key);
  TestServer service;
  service.respond(c.method, c.path, testsupport::reply(400, R"({"message":"psk Psk-S3cr3t is too short"})"));
  auto r = world.run(c.args, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\r\n\r\n{\"message\":\"psk [PRIVATE DATA HIDDEN] is too short\"}\n\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(key), std::string::npos) << r.err;
  EXPECT_EQ(r.out, c.progress + "FAILED\npsk Psk-S3cr3t is too short\n\n");
}

INSTANTIATE_TEST_SUITE_P(Actions, KeyInAServiceMessage,
                         ::testing::Values(KeyEchoCase{"create",
                                                       {"connection-create", "c1", "-k", "Psk-S3cr3t", "-g", "gw1"},
                                                       "POST",
                                                       "/v3/vpns/connections",
                                                       "Creating connection 'c1' in space dev...\n"},
                                           KeyEchoCase{"update",
                                                       {"connection-update", "c1", "--k=Psk-S3cr3t"},
                                                       "PUT",
                                                       "/v3/vpns/connections",
                                                       "Updating connection 'c1' in space dev...\n"}),
                         [](const auto& info) { return info.param.label; });

TEST_F(Trace, CurlLineQuotesASingleQuoteForTheShell) {
  service.respond("POST", "/v3/vpns/ikepolicies", testsupport::reply(201, R"({"name":"office"})"));
  auto r = world.run({"ike-create", "office", "-g", "gw1", "-d", "it's"},
                     {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "true"}});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string sent = service.last().body;
  ASSERT_NE(sent.find("it's"), std::string::npos) << sent;
  std::string quoted;
  for (char c : sent) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  EXPECT_NE(r.err.find("' --data '" + quoted + "' " + service.url() + "/v3/vpns/ikepolicies\n\n"), std::string::npos)
      << r.err;
  // The request dump shows the body as sent.
  EXPECT_NE(r.err.find("\r\n\r\n" + sent + "\n\n"), std::string::npos) << r.err;
}

struct VerboseCase {
  std::string label;
  std::string traceSetting;  // "-" for unset
  std::vector<std::string> extraArgs;
  bool traced;
};

class VerboseOption : public ::testing::TestWithParam<VerboseCase> {};

TEST_P(VerboseOption, DecidesWhetherTheRequestIsTraced) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  std::map<std::string, std::string> env = {{"CF_VPN_ENDPOINT", service.url()}};
  if (c.traceSetting != "-") env["CIRRANE_TRACE"] = c.traceSetting;
  std::vector<std::string> args = {"ikes"};
  args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
  auto r = world.run(args, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("curl -s -L") != std::string::npos, c.traced) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Settings, VerboseOption,
                         ::testing::Values(VerboseCase{"unset", "-", {}, false}, VerboseCase{"empty", "", {}, false},
                                           VerboseCase{"false", "false", {}, false},
                                           VerboseCase{"false_even_with_v", "false", {"-v"}, true},
                                           VerboseCase{"unset_with_verbose", "-", {"--verbose"}, true},
                                           VerboseCase{"true", "true", {}, true},
                                           VerboseCase{"capitals", "TRUE", {}, true},
                                           VerboseCase{"true_switched_off", "true", {"-v=false"}, false}),
                         [](const auto& info) { return info.param.label; });

TEST(CloudCliChild, TraceAndColourSettingsArePassedOn) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});
  EXPECT_EQ(world.cfEnvironment(), "CF_TRACE=\nCF_COLOR=false\n");
  world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "TRUE"}, {"CIRRANE_COLOR", "true"}});
  EXPECT_EQ(world.cfEnvironment(), "CF_TRACE=true\nCF_COLOR=true\n");
  world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "False"}});
  EXPECT_EQ(world.cfEnvironment(), "CF_TRACE=false\nCF_COLOR=false\n");
}

TEST(CloudCliChild, TraceFileIsAFreshPrivateFileThatIsRemoved) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  std::string tmp = world.root + "/tmp";
  std::filesystem::create_directories(tmp);
  // The stand-in writes into the file it is given and records the file's mode.
  world.writeCf("echo 'cf trace line' >> \"$CF_TRACE\"\nstat -c %a \"$CF_TRACE\" > '" + world.root +
                "/mode.txt'\necho \"bearer " + PluginEnv::kToken + "\"\n");
  std::string userTrace = world.root + "/user-trace.log";
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", userTrace}, {"TMPDIR", tmp}});
  EXPECT_EQ(r.status, 0);
  std::string seen = world.cfEnvironment();
  EXPECT_EQ(seen.rfind("CF_TRACE=" + tmp + "/cf_trace_tmp", 0), 0u) << seen;
  EXPECT_EQ(testsupport::readFile(world.root + "/mode.txt"), "600\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the child's trace file was not removed";
  // The child's trace goes to the library-wide printer, which is silent, not to the user's file.
  EXPECT_EQ(testsupport::readFile(userTrace).find("cf trace line"), std::string::npos);
}

struct ClosedStreamsCase {
  std::string label;
  std::string redirections;  // what the shell does to the plug-in's streams
};

class ClosedStandardStreams : public ::testing::TestWithParam<ClosedStreamsCase> {};

// A closed standard stream would hand its number to the next file opened, the trace file,
// and what is meant for standard output would land in the trace.
TEST_P(ClosedStandardStreams, LeaveTheTraceFileToTheTrace) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  const std::string file = world.root + "/trace.log";
  auto r = world.runVia({"/bin/sh", "-c", "exec \"$0\" \"$@\" " + GetParam().redirections}, {"ikes"},
                        {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", file}});
  EXPECT_EQ(r.status, 0);
  const std::string log = testsupport::readFile(file);
  EXPECT_NE(log.find("curl -s -L -X GET"), std::string::npos) << log;
  EXPECT_EQ(log.find("Getting ikes"), std::string::npos) << log;
  EXPECT_EQ(log.find("No resources were found."), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStandardStreams,
                         ::testing::Values(ClosedStreamsCase{"output", ">&-"},
                                           ClosedStreamsCase{"all_three", "<&- >&- 2>&-"}),
                         [](const auto& info) { return info.param.label; });

struct UnsuitableTraceCase {
  std::string label;
  std::function<void(const std::string& path)> make;
  std::string reason;
};

class TraceFileThatIsNoFile : public ::testing::TestWithParam<UnsuitableTraceCase> {};

// A FIFO without a reader would take the first 64 KiB of the trace and then hold the run
// for ever; a socket or a directory cannot take it at all. Each is refused as a trace
// file that cannot be opened is, and the trace goes to standard error.
TEST_P(TraceFileThatIsNoFile, IsRefusedAndTheTraceGoesToStandardError) {
  const auto& c = GetParam();
  PluginEnv world;
  TestServer service;
  // More than a pipe holds, in the response dump.
  const std::string pad(100000, 'x');
  service.respond("GET", "/v3/vpns/ikepolicies",
                  testsupport::reply(200, R"({"ikepolicies":[{"name":"p1","description":")" + pad + R"("}]})"));
  const std::string path = world.root + "/trace";
  c.make(path);
  auto r = world.runBounded({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", path}});
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
  const std::string said =
      "An error occurred when creating log file '" + path + "':\nopen " + path + ": " + c.reason + "\n\n";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err.substr(0, 500);
  EXPECT_NE(r.err.find(pad), std::string::npos);
  EXPECT_EQ(r.out.rfind("Getting ikes in space dev...\n", 0), 0u) << r.out.substr(0, 500);
}

void makeSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  // Left open until the process ends: the socket is there for the whole run.
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TraceFileThatIsNoFile,
    ::testing::Values(UnsuitableTraceCase{"fifo_without_reader",
                                          [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                                          "not a regular file or device"},
                      UnsuitableTraceCase{"socket", makeSocket, "not a regular file or device"},
                      UnsuitableTraceCase{"directory",
                                          [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
                                          "is a directory"}),
    [](const auto& info) { return info.param.label; });

// A character device stays a fine place for the trace (/dev/null, a terminal), and so
// does the plug-in's own standard error when that is a pipe (/dev/stderr then names it):
// writing there can wait no longer than standard error itself.
TEST(TraceFile, CharacterDeviceAndOwnStandardErrorAreWrittenTo) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  auto toNull = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "/dev/null"}});
  EXPECT_EQ(toNull.status, 0);
  EXPECT_EQ(toNull.err, "");
  auto toStderr = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}, {"CIRRANE_TRACE", "/dev/stderr"}});
  EXPECT_EQ(toStderr.status, 0);
  EXPECT_EQ(toStderr.err.rfind("curl -s -L -X GET", 0), 0u) << toStderr.err;
}

}  // namespace
