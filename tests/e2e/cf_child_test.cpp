// The cloud CLI child seen from outside: a signal that comes while it runs, and a child
// that leaves something running behind it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/plugin_env.h"
#include "support/test_server.h"

using testsupport::PluginEnv;
using testsupport::TestServer;

namespace {

// Asks `done` again and again until it holds or a generous while has passed.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The `sleep 1000` that a stand-in `cf` becomes or leaves behind, whose id it writes to a
// file; killed at the end of the test whatever its outcome, so that nothing outlives the
// test (but only while that id still belongs to such a sleeper).
class Sleeper {
 public:
  explicit Sleeper(std::string pidFile) : pidFile_(std::move(pidFile)) {}
  ~Sleeper() {
    if (pid_ == 0) readPid();
    if (pid_ > 0 && testsupport::readFile("/proc/" + std::to_string(pid_) + "/cmdline") == kCommand) {
      ::kill(pid_, SIGKILL);
    }
  }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  // Waits for the whole line the script writes; 0 when it never comes.
  pid_t pid() {
    if (pid_ == 0) eventually([&] { return readPid(); });
    return pid_;
  }
  const std::string& file() const { return pidFile_; }

 private:
  bool readPid() {
    std::string text = testsupport::readFile(pidFile_);
    if (text.empty() || text.back() != '\n') return false;
    pid_ = std::stoi(text);
    return true;
  }

  static inline const std::string kCommand{
      "sleep\0"
      "1000\0",
      11};
  std::string pidFile_;
  pid_t pid_ = 0;
};

struct SignalCase {
  std::string label;
  int signal;
  bool toProcessGroup;  // as a terminal sends Ctrl-C: to the plug-in and its child alike
};

class SignalWhileCfRuns : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileCfRuns, EndsThePluginByItAndLeavesNoTraceFileNorChild) {
  const auto& c = GetParam();
  PluginEnv world;
  std::string tmp = world.root + "/tmp";
  std::filesystem::create_directories(tmp);
  Sleeper cf(world.root + "/cf.pid");
  // `exec` keeps the id written, so that it is the id of what keeps the plug-in waiting.
  world.writeCf("echo $$ > '" + cf.file() + "'\nexec sleep 1000\n");

  testsupport::ProcessControl control;
  control.ownProcessGroup = true;
  control.limit = std::chrono::seconds(60);
  control.whileRunning = [&](pid_t plugin) {
    ASSERT_GT(cf.pid(), 0) << "the stand-in cf never ran";
    ::kill(c.toProcessGroup ? -plugin : plugin, c.signal);
  };
  auto r = world.run(
      {"ikes"},
      {{"CF_VPN_ENDPOINT", "http://127.0.0.1:1"}, {"CIRRANE_TRACE", world.root + "/trace.log"}, {"TMPDIR", tmp}},
      control);

  EXPECT_FALSE(r.killedAtLimit);
  EXPECT_EQ(r.endSignal, c.signal) << "status " << r.status << "\n" << r.out << r.err;
  EXPECT_EQ(world.cfEnvironment().rfind("CF_TRACE=" + tmp + "/cf_trace_tmp", 0), 0u) << world.cfEnvironment();
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the cloud CLI's trace file was left behind";
  EXPECT_TRUE(eventually([&] { return !testsupport::processRuns(cf.pid()); })) << "the cloud CLI still runs";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileCfRuns,
                         ::testing::Values(SignalCase{"interrupt_from_terminal", SIGINT, true},
                                           SignalCase{"terminate", SIGTERM, false},
                                           SignalCase{"hang_up", SIGHUP, false},
                                           SignalCase{"quit_from_terminal", SIGQUIT, true},
                                           SignalCase{"user_1", SIGUSR1, false}, SignalCase{"user_2", SIGUSR2, false},
                                           SignalCase{"alarm", SIGALRM, false}),
                         [](const auto& info) { return info.param.label; });

// The plug-in ignores SIGPIPE and SIGXFSZ for its own sake; the cloud CLI it starts must
// not inherit that, or a `cf` writing to a reader that went away would go on instead of
// ending as it expects to.
TEST(CfChild, StartsWithBrokenPipeAndFileSizeSignalsAtTheirDefaults) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  const std::string report = world.root + "/ignored";
  world.writeCf("grep '^SigIgn:' /proc/$$/status > '" + report + "'\necho \"bearer " + PluginEnv::kToken + "\"\n");

  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}});

  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string line = testsupport::readFile(report);
  ASSERT_EQ(line.rfind("SigIgn:\t", 0), 0u) << line;
  const unsigned long long ignored = std::stoull(line.substr(8), nullptr, 16);
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    EXPECT_EQ(ignored & (1ull << (sig - 1)), 0u) << "signal " << sig << " is ignored in cf: " << line;
  }
}

// Only the end of what `cf` writes to standard error is kept: half a gigabyte of it fits
// in an address space far smaller than that.
TEST(CfChild, EndlessErrorOutputIsNotKeptWhole) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  world.writeCf("head -c 500000000 /dev/zero >&2\necho \"bearer " + std::string(PluginEnv::kToken) + "\"\n");

  auto r = world.runBounded({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}}, 256ull << 20);

  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Getting ikes in space dev...\nNo resources were found.\n\n");
  ASSERT_EQ(service.count(), 1u);
}

struct LeftRunningCase {
  std::string label;
  std::string script;  // "@PIDFILE" stands for where the id of what is left running goes
};

class CfLeavesAProcessRunning : public ::testing::TestWithParam<LeftRunningCase> {};

TEST_P(CfLeavesAProcessRunning, ThePluginGoesOnOnceCfHasEnded) {
  PluginEnv world;
  TestServer service;
  service.respond("GET", "/v3/vpns/ikepolicies", testsupport::reply(200, R"({"ikepolicies":[]})"));
  Sleeper sleeper(world.root + "/sleeper.pid");
  std::string script = GetParam().script;
  script.replace(script.find("@PIDFILE"), 8, sleeper.file());
  world.writeCf(script);

  testsupport::ProcessControl control;
  control.limit = std::chrono::seconds(60);
  auto r = world.run({"ikes"}, {{"CF_VPN_ENDPOINT", service.url()}}, control);

  ASSERT_FALSE(r.killedAtLimit) << "the plug-in waited for what the cloud CLI left running";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(service.count(), 1u);
  EXPECT_EQ(service.last().header("X-Auth-Token"), PluginEnv::kToken);
  EXPECT_GT(sleeper.pid(), 0);
}

const std::string kBearerLine = std::string("echo \"bearer ") + PluginEnv::kToken + "\"\n";

// The sleeper keeps both of the child's outputs open; what the child wrote last, right
// before it ended, and a pipe's worth of it must still be read.
INSTANTIATE_TEST_SUITE_P(
    Leftovers, CfLeavesAProcessRunning,
    ::testing::Values(LeftRunningCase{"token_then_sleeper", kBearerLine + "sleep 1000 &\necho $! > '@PIDFILE'\n"},
                      LeftRunningCase{"sleeper_then_token", "sleep 1000 &\necho $! > '@PIDFILE'\n" + kBearerLine},
                      LeftRunningCase{"sleeper_then_much_output",
                                      "sleep 1000 &\necho $! > '@PIDFILE'\necho note >&2\n"
                                      "head -c 60000 /dev/zero | tr '\\000' x\necho\n" +
                                          kBearerLine}),
    [](const auto& info) { return info.param.label; });

}  // namespace
