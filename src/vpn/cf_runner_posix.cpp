#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/format.h"
#include "vpn/cf_runner.h"

extern char** environ;

namespace vpn {

struct ChildSignals::State {
  sigset_t held;
  sigset_t previousMask;
  struct sigaction previousChildAction;
  int fd = -1;
  int setupErrno = 0;
  std::string removeOnSignal;
};

ChildSignals::ChildSignals() : state_(std::make_unique<State>()) {
  State& s = *state_;
  sigemptyset(&s.held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    // A signal ignored since start (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&s.held, sig);
  }
  // The child's end is learnt from SIGCHLD; with that ignored, the kernel would reap the
  // child unseen and send nothing.
  sigaddset(&s.held, SIGCHLD);
  struct sigaction childDefault {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  ::sigaction(SIGCHLD, &childDefault, &s.previousChildAction);
  ::pthread_sigmask(SIG_BLOCK, &s.held, &s.previousMask);
  s.fd = ::signalfd(-1, &s.held, SFD_CLOEXEC | SFD_NONBLOCK);
  if (s.fd < 0) s.setupErrno = errno;
}

ChildSignals::~ChildSignals() {
  State& s = *state_;
  if (s.fd >= 0) ::close(s.fd);
  ::sigaction(SIGCHLD, &s.previousChildAction, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &s.previousMask, nullptr);
}

void ChildSignals::removeOnSignal(std::string path) { state_->removeOnSignal = std::move(path); }

namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closeEnd(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
};

// Ends this process the way `sig` would have ended it without the hold, after the
// temporary file is gone and the child has the signal too (for SIGINT from a terminal
// the child got it already; once more does no harm).
[[noreturn]] void endBy(const ChildSignals::State& held, int sig, pid_t child) {
  if (!held.removeOnSignal.empty()) ::unlink(held.removeOnSignal.c_str());
  ::kill(child, sig);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + sig);
}

// Takes the held signals; the first one that is not SIGCHLD ends this process.
void answerSignals(const ChildSignals::State& held, pid_t child) {
  signalfd_siginfo info;
  while (::read(held.fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    int sig = static_cast<int>(info.ssi_signo);
    if (sig != SIGCHLD) endBy(held, sig, child);
  }
}

// Takes what is in the pipe at this moment and no more: once the child has ended nothing
// of its own can follow, and whatever it left running may keep the pipe open for ever.
void readWhatIsThere(int fd, std::string& sink) {
  int pending = 0;
  if (::ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0) return;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t left = static_cast<size_t>(pending);
  char buf[8192];
  while (left > 0) {
    ssize_t n = ::read(fd, buf, std::min(left, sizeof buf));
    if (n > 0) {
      sink.append(buf, static_cast<size_t>(n));
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

}  // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments, std::string& out,
                     std::string& err, ChildSignals& signals, const std::function<void()>& whileRunning) {
  ChildResult result;
  const ChildSignals::State& held = signals.state();
  if (held.fd < 0) {
    result.err = util::Error(util::Sprintf("signalfd: %s", {std::strerror(held.setupErrno)}));
    return result;
  }
  Pipe outPipe;
  Pipe errPipe;
  if (::pipe2(outPipe.fds, O_CLOEXEC) != 0 || ::pipe2(errPipe.fds, O_CLOEXEC) != 0) {
    result.err = util::Error(util::Sprintf("pipe: %s", {std::strerror(errno)}));
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe.fds[1], STDERR_FILENO);
  // The child starts with the signal mask this process had before the hold.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &held.previousMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argvStrings;
  argvStrings.push_back(program);
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = util::Error(util::Sprintf("exec: %q: %s", {program, std::strerror(rc)}));
    return result;
  }
  outPipe.closeEnd(1);
  errPipe.closeEnd(1);
  // The child runs on its own meanwhile; what it writes waits in the pipes, a signal
  // waits in the signal descriptor.
  if (whileRunning) whileRunning();

  // Read both outputs together so neither pipe can fill up and stall the child; the
  // signal descriptor tells when a signal came and when the child has ended.
  pollfd fds[3] = {{held.fd, POLLIN, 0}, {outPipe.fds[0], POLLIN, 0}, {errPipe.fds[0], POLLIN, 0}};
  std::string* sinks[3] = {nullptr, &out, &err};
  char buf[8192];
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      result.err = util::Error(util::Sprintf("poll: %s", {std::strerror(errno)}));
      break;
    }
    for (int i = 1; i < 3; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    answerSignals(held, pid);
    pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped < 0) {
      result.err = util::Error(util::Sprintf("wait: %s", {std::strerror(errno)}));
      return result;
    }
    ended = reaped == pid;
  }
  if (!ended) {
    // Without the poll nothing can be read: closing the pipes keeps the child from
    // stalling on a full one while it is waited for.
    outPipe.closeEnd(0);
    errPipe.closeEnd(0);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
  }
  for (int i = 1; i < 3; ++i) {
    if (fds[i].fd >= 0) readWhatIsThere(fds[i].fd, *sinks[i]);
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else {
    result.exitStatus = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  return result;
}

}  // namespace vpn
