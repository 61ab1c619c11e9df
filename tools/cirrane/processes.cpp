#include "processes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/process.h"
#include "platform/startup.h"

namespace host {
namespace {

// Starts the program with this process's environment and waits for it. A program that
// cannot start is told apart from one that fails: the first is the error.
util::Result<int> run(const std::string& program, const std::vector<std::string>& arguments,
                      platform::NativeHandle stdoutHandle) {
  platform::SpawnOptions options;
  options.program = program;
  options.arguments = arguments;
  for (auto& [name, value] : platform::processEnvironment()) options.environment.emplace(name, value);
  options.output = stdoutHandle;
  auto child = platform::Child::start(options);
  if (child.err) return {1, child.err};
  // The keyboard's interrupt and quit reach the program alone while it runs, as with a
  // shell; it was started with the dispositions this process had.
  auto oldInterrupt = std::signal(SIGINT, SIG_IGN);
  auto oldQuit = std::signal(SIGQUIT, SIG_IGN);
  auto ended = child.value.wait();
  std::signal(SIGINT, oldInterrupt);
  std::signal(SIGQUIT, oldQuit);
  return {ended.err ? 1 : ended.value.code, {}};
}

}  // namespace

util::Result<int> runAttached(const std::string& program, const std::vector<std::string>& arguments) {
  return run(program, arguments, platform::kNoHandle);
}

util::Result<int> runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                               std::string& output) {
  // A file rather than a pipe: the program may write any amount before it ends.
  FILE* capture = std::tmpfile();
  if (capture == nullptr) return {1, util::Error(std::strerror(errno))};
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
  auto found = platform::findProgram(name, [](std::string_view variable) {
    const char* value = std::getenv(std::string(variable).c_str());
    return std::string(value ? value : "");
  });
  if (found.err) return std::nullopt;
  return found.value;
}

std::optional<std::string> ownFolder() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path().string();
}

}  // namespace host
