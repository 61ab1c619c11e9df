// A core file of the plug-in or of its `cf` child would hold the token and the pre-shared
// keys: the plug-in takes the right to write one away from both at start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "support/live_process.h"
#include "support/plugin_env.h"

using testsupport::LiveProcess;
using testsupport::PluginEnv;
using testsupport::Screen;

namespace {

// Raises this process's soft core limit to its hard limit while a child is started, so
// that the child inherits a limit that would allow a core file.
class CoreAllowed {
 public:
  CoreAllowed() {
    ::getrlimit(RLIMIT_CORE, &saved_);
    rlimit raised = saved_;
    raised.rlim_cur = saved_.rlim_max;
    ::setrlimit(RLIMIT_CORE, &raised);
  }
  ~CoreAllowed() { ::setrlimit(RLIMIT_CORE, &saved_); }
  static bool possible() {
    rlimit now{};
    return ::getrlimit(RLIMIT_CORE, &now) == 0 && now.rlim_max != 0;
  }

 private:
  rlimit saved_{};
};

rlimit coreLimitOf(pid_t pid) {
  rlimit limit{};
  EXPECT_EQ(::prlimit(pid, RLIMIT_CORE, nullptr, &limit), 0);
  return limit;
}

// The first line written into a FIFO, or "" when none comes for a long while.
std::string firstLine(int fifo) {
  std::string line;
  pollfd p{fifo, POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
    char buf[64];
    ssize_t n = ::read(fifo, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

TEST(CoreFile, NeitherThePluginNorCfMayWriteOneWhileCfRuns) {
  if (!CoreAllowed::possible()) GTEST_SKIP() << "the hard core limit is already zero here";
  PluginEnv world;
  const std::string fifo = world.root + "/cf-started";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int started = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(started, 0);
  // The stand-in tells its pid, then waits as a slow `cf` would.
  world.writeCf("echo $$ > '" + fifo + "'\nexec sleep 120\n");
  std::string cfPid;
  {
    std::unique_ptr<LiveProcess> run;
    {
      CoreAllowed allowed;
      run = std::make_unique<LiveProcess>(CIRRANE_VPN_EXE, std::vector<std::string>{"ikes"}, world.env,
                                          Screen::SharedPipe, world.root);
    }
    cfPid = firstLine(started);
    ::close(started);
    ASSERT_FALSE(cfPid.empty()) << "cf was not started";
    // Said before `cf` was started, and on screen while it runs.
    EXPECT_TRUE(run->readUntil("Getting ikes in space dev...\n")) << run->output();

    for (pid_t pid : {run->pid(), static_cast<pid_t>(std::stoi(cfPid))}) {
      rlimit limit = coreLimitOf(pid);
      EXPECT_EQ(limit.rlim_cur, 0u) << "pid " << pid;
      EXPECT_EQ(limit.rlim_max, 0u) << "pid " << pid << ": the limit cannot be raised again";
    }
    ASSERT_EQ(::kill(run->pid(), SIGQUIT), 0);
    EXPECT_EQ(run->finish(), 128 + SIGQUIT);
    // Where the kernel's default pattern would put the core file.
    for (const std::string& name : {std::string("core"), "core." + std::to_string(run->pid())}) {
      struct stat st {};
      EXPECT_NE(::stat((world.root + "/" + name).c_str(), &st), 0) << name << " was written";
    }
  }
  ::kill(static_cast<pid_t>(std::stoi(cfPid)), SIGKILL);
}

}  // namespace
