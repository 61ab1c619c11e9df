#include "vpn/cf_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/color.h"
#include "trace/trace.h"
#include "util/environment.h"

namespace {

// Keeps what it is given, one entry per print.
class RecordingPrinter : public trace::Printer {
 public:
  void Print(std::string_view text) override { printed.emplace_back(text); }
  std::vector<std::string> printed;
};

const terminal::ColorSupport kNoTerminal;

// The signal state of this test process, set up for one test and put back after it: a
// marker signal blocked and SIGCHLD ignored, as a parent may hand them down.
class InheritedSignalState {
 public:
  InheritedSignalState() {
    sigset_t marker;
    sigemptyset(&marker);
    sigaddset(&marker, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &marker, &mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCHLD, &ignore, &childAction_);
  }
  ~InheritedSignalState() {
    sigaction(SIGCHLD, &childAction_, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  sigset_t mask_;
  struct sigaction childAction_;
};

// A folder holding a `cf` script, and an environment whose PATH finds it first.
struct CfWorld {
  explicit CfWorld(const std::string& script) {
    std::filesystem::create_directories(dir.at("bin"));
    if (!script.empty()) {
      dir.write("bin/cf", "#!/bin/sh\n" + script);
      ::chmod(dir.at("bin/cf").c_str(), 0755);
    }
    environment.set("PATH", dir.at("bin") + ":/usr/bin:/bin");
  }
  testsupport::TempDir dir;
  util::Environment environment;
};

struct RunCase {
  std::string label;
  std::string script;  // empty: there is no cf at all
  std::string errorStart;
};

class InvokeCfOutcome : public ::testing::TestWithParam<RunCase> {};

TEST_P(InvokeCfOutcome, IsSeenAndTheSignalStateIsPutBack) {
  const auto& c = GetParam();
  CfWorld world(c.script);
  const testsupport::TempDir& dir = world.dir;
  world.environment.set("CIRRANE_TRACE", dir.at("trace.log")).set("TMPDIR", dir.path());
  InheritedSignalState inherited;

  std::string out;
  std::string err;
  trace::NullLogger childTrace;
  util::Error failure = vpn::InvokeCF({"oauth-token"}, out, err, {}, world.environment, kNoTerminal, childTrace);

  EXPECT_EQ(failure.text().substr(0, c.errorStart.size()), c.errorStart) << failure.text();
  EXPECT_EQ(!failure, c.errorStart.empty()) << failure.text();
  if (c.errorStart.empty()) {
    EXPECT_EQ(out, "bearer tok\n");
  }
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_TRUE(sigismember(&mask, SIGUSR1));
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) EXPECT_FALSE(sigismember(&mask, sig)) << "signal " << sig;
  struct sigaction child {};
  sigaction(SIGCHLD, nullptr, &child);
  EXPECT_EQ(child.sa_handler, SIG_IGN);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"bin"}) << "the trace file was left behind";
}

// With SIGCHLD ignored the kernel would reap the child unseen; its outcome counts all the same.
INSTANTIATE_TEST_SUITE_P(Outcomes, InvokeCfOutcome,
                         ::testing::Values(RunCase{"token", "echo 'bearer tok'\n", ""},
                                           RunCase{"exit_status", "exit 3\n", "exit status 3"},
                                           RunCase{"killed", "kill -TERM $$\n", "exit status 143"},
                                           RunCase{"missing", "", "exec: "}),
                         [](const auto& info) { return info.param.label; });

// Only the end of the cloud CLI's standard error is kept, where the reason of a failure is.
TEST(InvokeCf, KeepsTheEndOfStandardErrorOnly) {
  CfWorld world("head -c 1000000 /dev/zero >&2\necho 'last words' >&2\necho 'bearer tok'\n");

  std::string out;
  std::string err;
  trace::NullLogger childTrace;
  util::Error failure = vpn::InvokeCF({"oauth-token"}, out, err, {}, world.environment, kNoTerminal, childTrace);

  EXPECT_FALSE(failure) << failure.text();
  EXPECT_EQ(out, "bearer tok\n");
  EXPECT_EQ(err.size(), vpn::kCfErrorTailBytes);
  EXPECT_EQ(err.substr(err.size() - 11), "last words\n");
}

// The child's environment is the value handed in, with CF_TRACE and CF_COLOR added from
// its trace and colour settings: nothing else of this process's own environment reaches
// it, and that environment is left as it was.
TEST(InvokeCf, ChildEnvironmentIsTheGivenValueWithTraceAndColour) {
  struct Case {
    const char* name;
    std::optional<std::string> trace;  // CIRRANE_TRACE
    std::optional<std::string> color;  // CIRRANE_COLOR
    const char* want;
  };
  const Case cases[] = {
      {"neither set", std::nullopt, std::nullopt, "CF_TRACE=\nCF_COLOR=false\n"},
      {"trace TRUE is lower-cased, colours asked for", "TRUE", "true", "CF_TRACE=true\nCF_COLOR=true\n"},
      {"trace and colours off", "false", "false", "CF_TRACE=false\nCF_COLOR=false\n"},
      {"empty trace, colour value other than true", "", "TRUE", "CF_TRACE=\nCF_COLOR=false\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard error gets the names of the child's whole environment but the shell's own
    // PWD, sorted.
    CfWorld world(
        "printf 'CF_TRACE=%s\\nCF_COLOR=%s\\n' \"$CF_TRACE\" \"$CF_COLOR\"\n"
        "printf 'MARKER=%s\\n' \"$MARKER\"\n"
        "env | sed 's/=.*//' | grep -v '^PWD$' | sort >&2\n");
    world.environment.set("MARKER", "from the value");
    if (c.trace) world.environment.set("CIRRANE_TRACE", *c.trace);
    if (c.color) world.environment.set("CIRRANE_COLOR", *c.color);
    auto names = world.environment.variables();
    names["CF_TRACE"];
    names["CF_COLOR"];
    std::string wantNames;
    for (const auto& entry : names) wantNames += entry.first + "\n";
    const auto before = util::Environment::fromProcess().variables();

    std::string out;
    std::string err;
    trace::NullLogger childTrace;
    util::Error failure = vpn::InvokeCF({"oauth-token"}, out, err, {}, world.environment, kNoTerminal, childTrace);

    ASSERT_FALSE(failure) << failure.text();
    EXPECT_EQ(out, std::string(c.want) + "MARKER=from the value\n");
    EXPECT_EQ(err, wantNames);
    EXPECT_EQ(util::Environment::fromProcess().variables(), before) << "the process's own environment changed";
  }
}

// The child's trace file goes to the printer InvokeCF was handed, once, and is removed;
// the colour decision for CF_COLOR is the one of the support handed in.
TEST(InvokeCf, ChildTraceGoesToTheGivenPrinter) {
  CfWorld world("printf 'cf line\\n' >>\"$CF_TRACE\"\nprintf 'bearer tok %s\\n' \"$CF_COLOR\"\n");
  const testsupport::TempDir& dir = world.dir;
  world.environment.set("CIRRANE_TRACE", dir.at("trace.log")).set("TMPDIR", dir.path());
  const terminal::ColorSupport terminal{
      .TerminalSupportsColors = true, .OsSupportsColors = true, .UserAskedForColors = {}};

  std::string out;
  std::string err;
  RecordingPrinter childTrace;
  util::Error failure = vpn::InvokeCF({"oauth-token"}, out, err, {}, world.environment, terminal, childTrace);

  ASSERT_FALSE(failure) << failure.text();
  EXPECT_EQ(out, "bearer tok true\n");
  EXPECT_EQ(childTrace.printed, std::vector<std::string>{"cf line\n"});
  EXPECT_EQ(dir.list(), std::vector<std::string>{"bin"}) << "the trace file was left behind";
}

}  // namespace
