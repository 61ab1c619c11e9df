#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/process.h"
#include "platform/system_error.h"

namespace platform {
namespace {

// The signals whose default action ends the process and that can come from outside.
// SIGPIPE and SIGXFSZ are left out: the program ignores them for its own sake. The faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) come from the program
// itself and cannot be answered later.
constexpr int kInterrupts[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                               SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int kInterruptCount = sizeof kInterrupts / sizeof kInterrupts[0];

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

ChildExit exitOf(int status) {
  ChildExit exit;
  if (WIFEXITED(status)) {
    exit.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit.signal = WTERMSIG(status);
    exit.code = 128 + exit.signal;
  } else {
    exit.code = 128;
  }
  return exit;
}

// The write end of the guard's pipe, for the handler. One guard at a time.
volatile sig_atomic_t wakeFd = -1;

void noteSignal(int sig) {
  int saved = errno;
  unsigned char number = static_cast<unsigned char>(sig);
  if (wakeFd >= 0) {
    // A full pipe loses nothing that matters: the first signal is already there.
    ssize_t written = ::write(wakeFd, &number, 1);
    (void)written;
  }
  errno = saved;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

util::Result<std::string> findProgram(std::string_view name, const VariableLookup& variable) {
  const std::string program(name);
  if (program.find('/') != std::string::npos) return {program, {}};
  std::string path = variable("PATH");
  // The search list the C library uses when PATH is not set.
  if (path.empty()) path = "/bin:/usr/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string folder = path.substr(start, colon - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (isExecutableFile(candidate)) return {candidate, {}};
    start = colon + 1;
  }
  return {{}, util::Error(errnoText(ENOENT), util::Cause::CannotStart)};
}

Child::~Child() = default;

Child::Child(Child&& other) noexcept : id_(std::exchange(other.id_, -1)), process_(other.process_) {}

Child& Child::operator=(Child&& other) noexcept {
  id_ = std::exchange(other.id_, -1);
  process_ = other.process_;
  return *this;
}

util::Result<Child> Child::start(const SpawnOptions& options) {
  util::Result<Child> result;
  std::vector<std::string> argvText{options.program};
  argvText.insert(argvText.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (const auto& [name, value] : options.environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child tells through this pipe why exec failed; a successful exec closes it.
  auto report = makePipe();
  if (report.err) {
    result.err = report.err;
    return result;
  }
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // No handler of this process may run in the child before exec: every signal waits
  // until the child has put its handlers back to the defaults.
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  sigset_t childMask = previous;
  if (options.defaultInterrupts) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&childMask, sig);
  }
  const int streams[3] = {static_cast<int>(options.input), static_cast<int>(options.output),
                          static_cast<int>(options.error)};
  const int reportFd = static_cast<int>(report.value.write.get());
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork from here on.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig : kInterrupts) {
      struct sigaction current {};
      ::sigaction(sig, nullptr, &current);
      if (current.sa_handler != SIG_IGN ||
          (options.defaultInterrupts && (sig == SIGINT || sig == SIGTERM || sig == SIGHUP))) {
        ::sigaction(sig, &byDefault, nullptr);
      }
    }
    for (int sig : {SIGCHLD, SIGPIPE, SIGXFSZ}) ::sigaction(sig, &byDefault, nullptr);
    int failedStep = 0;
    if (options.ownProcessGroup && ::setpgid(0, 0) != 0) failedStep = 1;
    if (failedStep == 0 && !options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      failedStep = 2;
    }
    for (int fd = 0; fd < 3 && failedStep == 0; ++fd) {
      if (streams[fd] < 0) continue;
      if (streams[fd] == fd) {
        ::fcntl(fd, F_SETFD, 0);
      } else if (::dup2(streams[fd], fd) < 0) {
        failedStep = 3;
      }
    }
    if (failedStep == 0) {
      ::pthread_sigmask(SIG_SETMASK, &childMask, nullptr);
      ::execve(options.program.c_str(), argv.data(), envp.data());
    }
    int error[2] = {errno, failedStep};
    ssize_t written = ::write(reportFd, error, sizeof error);
    (void)written;
    ::_exit(127);
  }
  int forkErrno = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  report.value.write.close();
  if (pid < 0) {
    result.err = stepFailure("fork", forkErrno);
    return result;
  }
  int error[2] = {0, 0};
  ssize_t got;
  while ((got = ::read(static_cast<int>(report.value.read.get()), error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    static const char* const steps[] = {"exec", "setpgid", "chdir", "dup2"};
    const int step = error[1] >= 0 && error[1] < 4 ? error[1] : 0;
    result.err =
        step == 0 ? util::Error(errnoText(error[0]), util::Cause::CannotStart) : stepFailure(steps[step], error[0]);
    return result;
  }
  result.value.id_ = pid;
  return result;
}

util::Result<ChildExit> Child::wait() {
  int status = 0;
  while (::waitpid(id_, &status, 0) < 0) {
    if (errno != EINTR) return {{}, stepFailure("wait", errno)};
  }
  return {exitOf(status), {}};
}

void Child::kill() {
  if (id_ > 0) ::kill(id_, SIGKILL);
}

struct InterruptGuard::State {
  Pipe wake;
  util::Error setupError;
  struct sigaction previous[kInterruptCount];
  bool installed[kInterruptCount] = {};
  struct sigaction previousChildAction;
  sigset_t previousMask;
  std::string removeOnInterrupt;
};

InterruptGuard::InterruptGuard() : state_(new State) {
  State& s = *state_;
  auto pipe = makePipe();
  if (pipe.err) {
    // errno still holds why the pipe failed.
    s.setupError = stepFailure("signal", errno);
    return;
  }
  s.wake = std::move(pipe.value);
  setNonBlocking(static_cast<int>(s.wake.read.get()));
  setNonBlocking(static_cast<int>(s.wake.write.get()));
  wakeFd = static_cast<int>(s.wake.write.get());
  struct sigaction note {};
  note.sa_handler = noteSignal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (int i = 0; i < kInterruptCount; ++i) {
    struct sigaction current {};
    // A signal ignored since start (nohup, a background job) stays ignored.
    if (::sigaction(kInterrupts[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    s.installed[i] = ::sigaction(kInterrupts[i], &note, &s.previous[i]) == 0;
  }
  // The child's end is learnt from SIGCHLD; with that ignored, the system would reap the
  // child unseen and send nothing.
  struct sigaction child = note;
  child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &child, &s.previousChildAction);
  sigset_t childOnly;
  sigemptyset(&childOnly);
  sigaddset(&childOnly, SIGCHLD);
  ::pthread_sigmask(SIG_UNBLOCK, &childOnly, &s.previousMask);
}

namespace {

// Puts back what the guard changed and answers a request that came while no child ran,
// by the disposition it would have met without the guard.
void answerLeftOver(InterruptGuard::State& s) {
  if (!s.wake.read.valid()) return;
  for (int i = 0; i < kInterruptCount; ++i) {
    if (s.installed[i]) ::sigaction(kInterrupts[i], &s.previous[i], nullptr);
  }
  ::sigaction(SIGCHLD, &s.previousChildAction, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &s.previousMask, nullptr);
  wakeFd = -1;
  unsigned char number = 0;
  while (::read(static_cast<int>(s.wake.read.get()), &number, 1) == 1) {
    if (number != SIGCHLD) ::raise(number);
  }
}

}  // namespace

InterruptGuard::~InterruptGuard() {
  answerLeftOver(*state_);
  delete state_;
}

void InterruptGuard::removeOnInterrupt(std::string path) { state_->removeOnInterrupt = std::move(path); }

const util::Error& InterruptGuard::setupError() const { return state_->setupError; }

namespace {

// Ends this process the way `sig` would have ended it without the guard, after the
// temporary file is gone and the child has the signal too (for SIGINT from a terminal the
// child got it already; once more does no harm).
[[noreturn]] void endBy(const InterruptGuard::State& guard, int sig, pid_t child) {
  if (!guard.removeOnInterrupt.empty()) ::unlink(guard.removeOnInterrupt.c_str());
  ::kill(child, sig);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(sig, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// Takes the noted signals; the first one that is not SIGCHLD ends this process.
void answerSignals(const InterruptGuard::State& guard, pid_t child) {
  unsigned char number = 0;
  while (::read(static_cast<int>(guard.wake.read.get()), &number, 1) == 1) {
    if (number != SIGCHLD) endBy(guard, number, child);
  }
}

// Takes what is in the pipe at this moment and no more: once the child has ended nothing
// of its own can follow, and whatever it left running may keep the pipe open for ever.
template <typename Sink>
void readWhatIsThere(int fd, Sink&& sink) {
  int pending = 0;
  if (::ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0) return;
  setNonBlocking(fd);
  size_t left = static_cast<size_t>(pending);
  char buf[8192];
  while (left > 0) {
    ssize_t n = ::read(fd, buf, std::min(left, sizeof buf));
    if (n > 0) {
      sink(buf, static_cast<size_t>(n));
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

}  // namespace

util::Result<ChildExit> runCapturing(const SpawnOptions& options, std::string& output, TailBuffer& errorTail,
                                     InterruptGuard& guard, const std::function<void()>& whileRunning) {
  util::Result<ChildExit> result;
  const InterruptGuard::State& held = guard.state();
  if (held.setupError) {
    result.err = held.setupError;
    return result;
  }
  auto outPipe = makePipe();
  auto errPipe = makePipe();
  if (outPipe.err || errPipe.err) {
    result.err = outPipe.err ? outPipe.err : errPipe.err;
    return result;
  }
  SpawnOptions captured = options;
  captured.output = outPipe.value.write.get();
  captured.error = errPipe.value.write.get();
  auto started = Child::start(captured);
  if (started.err) {
    result.err = started.err;
    return result;
  }
  const pid_t pid = started.value.id();
  outPipe.value.write.close();
  errPipe.value.write.close();
  // The child runs on its own meanwhile; what it writes waits in the pipes, a signal waits
  // in the guard's pipe.
  if (whileRunning) whileRunning();

  auto toOutput = [&output](const char* bytes, size_t size) { output.append(bytes, size); };
  auto toError = [&errorTail](const char* bytes, size_t size) { errorTail.append(bytes, size); };
  // Read both outputs together so neither pipe can fill up and stall the child; the
  // guard's pipe tells when a signal came and when the child has ended.
  pollfd fds[3] = {{static_cast<int>(held.wake.read.get()), POLLIN, 0},
                   {static_cast<int>(outPipe.value.read.get()), POLLIN, 0},
                   {static_cast<int>(errPipe.value.read.get()), POLLIN, 0}};
  char buf[8192];
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      result.err = stepFailure("poll", errno);
      break;
    }
    for (int i = 1; i < 3; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        if (i == 1) {
          toOutput(buf, static_cast<size_t>(n));
        } else {
          toError(buf, static_cast<size_t>(n));
        }
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    answerSignals(held, pid);
    pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped < 0) {
      result.err = stepFailure("wait", errno);
      return result;
    }
    ended = reaped == pid;
  }
  if (!ended) {
    // Without the poll nothing can be read: closing the pipes keeps the child from
    // stalling on a full one while it is waited for.
    outPipe.value.read.close();
    errPipe.value.read.close();
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
  }
  if (fds[1].fd >= 0) readWhatIsThere(fds[1].fd, toOutput);
  if (fds[2].fd >= 0) readWhatIsThere(fds[2].fd, toError);
  result.value = exitOf(status);
  return result;
}

}  // namespace platform
