#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/error.h"

namespace vpn {

// Runs the cloud CLI ("cf", found through PATH) with `arguments`, standard input
// inherited and both outputs captured. Before it starts, CF_TRACE and CF_COLOR are set
// in this process's environment: CF_TRACE is the lower-cased CIRRANE_TRACE when that is
// "", "true" or "false", otherwise a fresh private temporary file whose content is
// copied to the library-wide trace printer and which is deleted afterwards. Returns an
// error when the program cannot be started or ends with a status other than 0.
// `whileRunning`, when given, is called once the program has started and before its
// outputs are read, for work that can overlap with it.
util::Error InvokeCF(const std::vector<std::string>& arguments, std::string& stdoutSink, std::string& stderrSink,
                     const std::function<void()>& whileRunning = {});

// Starts `program` (searched through PATH) and collects its outputs; the platform part.
struct ChildResult {
  int exitStatus = -1;
  util::Error err;
};
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments, std::string& out,
                     std::string& err, const std::function<void()>& whileRunning = {});

}  // namespace vpn
