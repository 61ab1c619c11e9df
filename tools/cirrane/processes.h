#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct RunOutcome {
  bool started = false;
  int exitStatus = 1;      // 128 + signal number when a signal ended the program
  std::string startError;  // why it did not start
};

// Runs `program` with `arguments` (argv[0] not included) on this process's own standard
// streams and waits for it. While it runs, this process ignores the keyboard's
// interrupt and quit, so they reach the program alone, as with a shell.
RunOutcome runAttached(const std::string& program, const std::vector<std::string>& arguments);

// The same with standard output captured into `output`.
RunOutcome runCapturing(const std::string& program, const std::vector<std::string>& arguments, std::string& output);

// The first executable file called `name` in the folders of PATH.
std::optional<std::string> findOnPath(const std::string& name);

// The folder of this process's executable.
std::optional<std::string> ownFolder();

bool isExecutableFile(const std::string& path);

}  // namespace host
