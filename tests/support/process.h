#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs `exe` with exactly the given environment (nothing inherited), standard input
// from `input`, and both outputs captured.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& input = "");

}  // namespace testsupport
