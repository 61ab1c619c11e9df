#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Starts `exe` with the descriptors `in`, `out` and `err` as its standard input, output
// and error, in `workingDir` (this process's when empty), with exactly `env` plus the
// sanitizer settings of the test run, so that a report there ends the child the way it
// would end the tests themselves. The pid, or -1 when it cannot be started.
pid_t spawnChild(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, int in, int out, int err,
                 const std::string& workingDir = "");
// Fails the current test when a child's error output holds a sanitizer report.
void expectNoSanitizerReport(const std::string& exe, const std::string& err);

// Runs `exe` with exactly the given environment (nothing inherited), standard input
// from `input`, and both outputs captured.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& input = "");

}  // namespace testsupport
