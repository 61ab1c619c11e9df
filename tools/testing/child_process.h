#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// What a test starts: the program (argv[0] is its path), environment changes on top of
// the test's own environment (nullopt removes a variable) and the text on its stdin.
struct ChildLaunch {
  std::vector<std::string> argv;
  std::map<std::string, std::optional<std::string>> environment;
  std::string input;
};

struct ChildOutcome {
  int exitStatus = -1;  // 128 + signal number when a signal ended the child
  std::string out;
  std::string err;
};

// Runs a child to its end with stdout and stderr captured.
ChildOutcome runChild(const ChildLaunch& launch);

// A child that keeps running while the test talks to it, such as the emulator. Its
// stdout is a pipe the test reads line by line; its stderr goes to a file the test can
// read at any time. The child gets SIGTERM when this object goes away, and also when the
// test process dies, so a failed test leaves no server behind.
class BackgroundChild {
 public:
  BackgroundChild(const ChildLaunch& launch, const std::filesystem::path& stderrFile);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  // The next line of stdout without its line end; nothing at end of file.
  std::optional<std::string> readLine();
  // Sends SIGTERM and waits; returns the exit status as ChildOutcome counts it.
  int stop();
  // Waits for the child to end by itself.
  int wait();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string pending_;
};

}  // namespace test_support
