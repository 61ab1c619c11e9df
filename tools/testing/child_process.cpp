/*
 * Starts programs for tests in two ways: runChild waits for the end and returns all output, while
 * BackgroundChild hands out stdout line by line from a running child. Both build the argument and
 * environment arrays before fork and share execChild and waitFor, so exit statuses are counted
 * alike. A BackgroundChild keeps its process id until wait() has collected the child; stop() and
 * the destructor depend on that.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {
namespace {

std::vector<std::string> mergedEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  // Going through a map makes a changed variable replace the inherited one instead of appearing
  // twice.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> merged;
  for (const auto& [name, value] : variables) merged.push_back(name + "=" + value);
  return merged;
}

// The pointers lead into the strings, so `texts` must outlive them and stay unchanged until
// execve, which finds the end of the array by the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A normal exit with 3 gives 3; a child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return decodeStatus(status);
}

// Everything the child needs is prepared before fork, so the child only calls
// async-signal-safe functions before exec.
[[noreturn]] void execChild(const char* program, char* const* argv, char* const* envp, int in,
                            int out, int err, int deathSignal) {
  ::prctl(PR_SET_PDEATHSIG, deathSignal);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::execve(program, argv, envp);
  const char message[] = "cannot start the program under test\n";
  ssize_t ignored = ::write(2, message, sizeof message - 1);
  (void)ignored;
  ::_exit(127);
}

int temporaryFile() {
  FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  // The file lives until its last descriptor closes, so the duplicate keeps it usable after
  // fclose.
  int fd = ::dup(::fileno(file));
  std::fclose(file);
  return fd;
}

std::string readFromStart(int fd) {
  std::string content;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
  return content;
}

}  // namespace

// The streams are files rather than pipes, so a child with much output cannot block on a full pipe
// while the parent only waits.
ChildOutcome runChild(const ChildLaunch& launch) {
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> environment = mergedEnvironment(launch.environment);
  auto argvPointers = pointersTo(argv);
  auto envPointers = pointersTo(environment);

  int in = temporaryFile();
  int out = temporaryFile();
  int err = temporaryFile();
  // Parent and child share one file offset after fork, so it is set back to the start after this
  // write; otherwise the child would meet end of file at once.
  if (::write(in, launch.input.data(), launch.input.size()) != static_cast<ssize_t>(launch.input.size())) {
    throw std::runtime_error("cannot prepare stdin");
  }
  ::lseek(in, 0, SEEK_SET);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) execChild(argv[0].c_str(), argvPointers.data(), envPointers.data(), in, out, err, SIGKILL);

  ChildOutcome outcome;
  outcome.exitStatus = waitFor(pid);
  outcome.out = readFromStart(out);
  outcome.err = readFromStart(err);
  ::close(in);
  ::close(out);
  ::close(err);
  return outcome;
}

BackgroundChild::BackgroundChild(const ChildLaunch& launch, const std::filesystem::path& stderrFile) {
  std::vector<std::string> argv = launch.argv;
  std::vector<std::string> environment = mergedEnvironment(launch.environment);
  auto argvPointers = pointersTo(argv);
  auto envPointers = pointersTo(environment);

  int pipeEnds[2];
  // Close-on-exec drops the child's extra descriptors at execve, while the copies dup2 makes on 0,
  // 1 and 2 do not carry the flag and stay open.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (err < 0 || in < 0) throw std::runtime_error("cannot open the child's streams");

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) execChild(argv[0].c_str(), argvPointers.data(), envPointers.data(), in, pipeEnds[1], err, SIGTERM);

  ::close(pipeEnds[1]);
  ::close(err);
  ::close(in);
  stdoutFd_ = pipeEnds[0];
}

BackgroundChild::~BackgroundChild() {
  if (running()) stop();
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

// One read may bring several lines: if a, b and an unfinished c arrive together, this call returns
// a, the next returns b without reading, and c waits in pending_ for its line end.
std::optional<std::string> BackgroundChild::readLine() {
  while (true) {
    auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char buffer[512];
    ssize_t got = ::read(stdoutFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

int BackgroundChild::stop() {
  if (!running()) return -1;
  ::kill(pid_, SIGTERM);
  return wait();
}

int BackgroundChild::wait() {
  if (!running()) return -1;
  int status = waitFor(pid_);
  // Once collected, the id may be given to another process, so it is forgotten here and stop() can
  // no longer signal it.
  pid_ = -1;
  return status;
}

}  // namespace test_support
