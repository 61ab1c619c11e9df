/*
 * Runs the plug-in in a temporary home directory and captures what it prints. The constructor
 * makes the directory with a minimal session file, each run starts one child process there, and
 * the destructor deletes it all. A constructor failure is stored and returned by every later run,
 * before any process is started. Standard output becomes the result, while standard error goes to
 * a file that is read only to explain a failed run.
 */
#include "plugin_sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files.h"
#include "platform/process.h"

namespace manual {
namespace {

// A read error ends the text just as the end of the stream does; the caller gets what arrived
// until then.
std::string readAll(platform::NativeHandle handle) {
  std::string text;
  char buffer[4096];
  while (true) {
    auto n = platform::readSome(handle, buffer, sizeof buffer);
    if (n.err || n.value == 0) return text;
    text.append(buffer, n.value);
  }
}

// Sanitizer settings pass through, so a checked build can run its own plug-in.
std::map<std::string, std::string> environmentFor(const std::string& home) {
  std::map<std::string, std::string> env = {
      {"HOME", home}, {"CIRRANE_HOME", home},    {"CF_HOME", home}, {"TMPDIR", home}, {"PATH", "/usr/bin:/bin"},
      {"LANG", "C"},  {"CIRRANE_COLOR", "false"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

}  // namespace

PluginSandbox::PluginSandbox(std::string executable) : executable_(std::move(executable)) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "cirrane-vpn-manual-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place. home_ is set only after it succeeds, so
  // the destructor has nothing to delete when no directory was made.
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
  const std::string errorFile = home_ + "/stderr.txt";
  // The file is opened for appending, so without this an error text would also hold the messages
  // of earlier runs.
  platform::removeFile(errorFile);
  auto errors = platform::openForAppend(errorFile);
  auto input = platform::makePipe();
  auto output = platform::makePipe();
  if (errors.err || input.err || output.err) {
    return {{}, util::Error("cannot make the plug-in's streams in " + home_)};
  }
  platform::SpawnOptions options;
  options.program = executable_;
  options.arguments = arguments;
  options.environment = environmentFor(home_);
  options.workingDirectory = home_;
  // Standard input is a pipe that is closed at once: the plug-in reads nothing.
  options.input = input.value.read.get();
  options.output = output.value.write.get();
  options.error = errors.value.get();
  auto child = platform::Child::start(options);
  // The parent has to close its own ends before reading: while it held the write end of the output
  // pipe, readAll would never reach the end of the stream.
  input.value.read.close();
  input.value.write.close();
  output.value.write.close();
  errors.value.close();
  if (child.err) return {{}, util::Error("cannot start the plug-in: " + child.err.text())};
  // Reading comes before waiting, because a child that fills the pipe blocks until someone reads
  // it, and waiting first could then hang both.
  std::string text = readAll(output.value.read.get());
  auto ended = child.value.wait();
  if (ended.err) return {{}, util::Error("cannot wait for the plug-in: " + ended.err.text())};
  if (ended.value.code == 0) return {std::move(text), {}};

  std::ifstream said(errorFile);
  std::stringstream errorText;
  errorText << said.rdbuf();
  std::string how = ended.value.signal == 0 ? "status " + std::to_string(ended.value.code)
                                            : "signal " + std::to_string(ended.value.signal);
  std::string shown;
  for (const auto& a : arguments) shown += " " + a;
  return {{}, util::Error("cirrane-vpn" + shown + " ended with " + how + ": " + errorText.str())};
}

}  // namespace manual
