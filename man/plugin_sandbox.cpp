#include "plugin_sandbox.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace manual {
namespace {

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Sanitizer settings pass through, so a checked build can run its own plug-in.
std::vector<std::string> environmentFor(const std::string& home) {
  std::vector<std::string> env = {"HOME=" + home,       "CIRRANE_HOME=" + home, "CF_HOME=" + home,
                                  "TMPDIR=" + home,     "PATH=/usr/bin:/bin",   "LANG=C",
                                  "CIRRANE_COLOR=false"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace

PluginSandbox::PluginSandbox(std::string executable) : executable_(std::move(executable)) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "cirrane-vpn-manual-XXXXXX").string();
  if (error || ::mkdtemp(pattern.data()) == nullptr) {
    setUpError_ = util::Error("cannot make a temporary home: " + std::string(std::strerror(errno)));
    return;
  }
  home_ = pattern;
  std::filesystem::create_directories(home_ + "/.cf", error);
  std::ofstream session(home_ + "/.cf/config.json");
  session << "{\"ConfigVersion\": 3, \"Target\": \"" << kApiEndpoint << "\"}\n";
  if (error || !session.flush()) setUpError_ = util::Error("cannot write the session file in " + home_);
}

PluginSandbox::~PluginSandbox() {
  if (home_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

util::Result<std::string> PluginSandbox::run(const std::vector<std::string>& arguments) const {
  if (setUpError_) return {{}, setUpError_};
  std::vector<std::string> argv = {executable_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = environmentFor(home_);
  std::vector<char*> argvPointers, envPointers;
  for (auto& a : argv) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  for (auto& e : env) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);
  const std::string errorFile = home_ + "/stderr.txt";

  int out[2];
  if (::pipe(out) != 0) return {{}, util::Error("cannot make a pipe: " + std::string(std::strerror(errno)))};
  pid_t child = ::fork();
  if (child < 0) return {{}, util::Error("cannot start the plug-in: " + std::string(std::strerror(errno)))};
  if (child == 0) {
    int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0 || ::dup2(in, 0) < 0 ||
        ::chdir(home_.c_str()) != 0) {
      ::_exit(127);
    }
    ::execve(executable_.c_str(), argvPointers.data(), envPointers.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output = readAll(out[0]);
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {std::move(output), {}};

  std::ifstream errors(errorFile);
  std::stringstream text;
  text << errors.rdbuf();
  std::string how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status));
  std::string shown;
  for (const auto& a : arguments) shown += " " + a;
  return {{}, util::Error("cirrane-vpn" + shown + " ended with " + how + ": " + text.str())};
}

}  // namespace manual
