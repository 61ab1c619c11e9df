#include "processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace host {
namespace {

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Starts the program; a close-on-exec pipe tells whether exec succeeded, so a program
// that cannot start is told apart from one that fails.
util::Result<int> run(const std::string& program, const std::vector<std::string>& arguments, int stdoutFd) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {1, util::Error(std::strerror(errno), errno)};

  struct sigaction ignore {};
  struct sigaction oldInterrupt {};
  struct sigaction oldQuit {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &oldInterrupt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &oldInterrupt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
    ::execv(program.c_str(), pointers.data());
    int error = errno;
    ssize_t written = ::write(report[1], &error, sizeof error);
    (void)written;
    ::_exit(127);
  }
  ::close(report[1]);

  util::Result<int> outcome{1, {}};
  if (pid < 0) {
    outcome.err = util::Error(std::strerror(errno), errno);
  } else {
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    outcome.value = waitFor(pid);
    if (got != 0) outcome.err = util::Error(std::strerror(error), error);
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &oldInterrupt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return outcome;
}

}  // namespace

util::Result<int> runAttached(const std::string& program, const std::vector<std::string>& arguments) {
  return run(program, arguments, -1);
}

util::Result<int> runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                               std::string& output) {
  // A file rather than a pipe: the program may write any amount before it ends.
  FILE* capture = std::tmpfile();
  if (capture == nullptr) return {1, util::Error(std::strerror(errno), errno)};
  auto outcome = run(program, arguments, ::fileno(capture));
  std::rewind(capture);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, capture)) > 0) output.append(buffer, got);
  std::fclose(capture);
  return outcome;
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> ownFolder() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path().string();
}

}  // namespace host
