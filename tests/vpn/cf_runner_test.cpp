#include "vpn/cf_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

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

struct RunCase {
  std::string label;
  std::string script;  // empty: there is no cf at all
  std::string errorStart;
};

class InvokeCfOutcome : public ::testing::TestWithParam<RunCase> {};

TEST_P(InvokeCfOutcome, IsSeenAndTheSignalStateIsPutBack) {
  const auto& c = GetParam();
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.at("bin"));
  if (!c.script.empty()) {
    dir.write("bin/cf", "#!/bin/sh\n" + c.script);
    ::chmod(dir.at("bin/cf").c_str(), 0755);
  }
  testsupport::ScopedEnv path("PATH", dir.at("bin") + ":/usr/bin:/bin");
  testsupport::ScopedEnv trace("CIRRANE_TRACE", dir.at("trace.log"));
  testsupport::ScopedEnv tmp("TMPDIR", dir.path());
  testsupport::ScopedEnv cfTrace("CF_TRACE", std::nullopt);
  testsupport::ScopedEnv cfColor("CF_COLOR", std::nullopt);
  InheritedSignalState inherited;

  std::string out;
  std::string err;
  util::Error failure = vpn::InvokeCF({"oauth-token"}, out, err);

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
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.at("bin"));
  dir.write("bin/cf", "#!/bin/sh\nhead -c 1000000 /dev/zero >&2\necho 'last words' >&2\necho 'bearer tok'\n");
  ::chmod(dir.at("bin/cf").c_str(), 0755);
  testsupport::ScopedEnv path("PATH", dir.at("bin") + ":/usr/bin:/bin");
  testsupport::ScopedEnv trace("CIRRANE_TRACE", std::nullopt);

  std::string out;
  std::string err;
  util::Error failure = vpn::InvokeCF({"oauth-token"}, out, err);

  EXPECT_FALSE(failure) << failure.text();
  EXPECT_EQ(out, "bearer tok\n");
  EXPECT_EQ(err.size(), vpn::kCfErrorTailBytes);
  EXPECT_EQ(err.substr(err.size() - 11), "last words\n");
}

}  // namespace
