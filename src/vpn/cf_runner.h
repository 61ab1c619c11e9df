#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/color.h"
#include "trace/trace.h"
#include "util/environment.h"
#include "util/error.h"

namespace vpn {

// The trace setting of the run: CIRRANE_TRACE. The one place that names the variable.
std::string traceSetting(const util::Environment& environment);

// The most of the cloud CLI's standard error that InvokeCF keeps: its end, where the
// reason for a failure is. Nothing of it is printed today; the bound keeps a program that
// writes without end from taking all memory.
inline constexpr size_t kCfErrorTailBytes = size_t{64} * 1024;

// Runs the cloud CLI ("cf", found through PATH; on Windows also as cf.exe or another
// PATHEXT form) with `arguments`, standard input inherited, standard output captured whole
// and the last kCfErrorTailBytes of standard error. Its environment is `environment` with
// CF_TRACE and CF_COLOR set (this process's own is not changed): CF_TRACE is the
// lower-cased trace setting when that is "", "true" or "false", otherwise a fresh private
// temporary file whose content is copied to `childTrace` (the library-wide trace printer,
// silent in this program) and which is deleted afterwards. Returns an error when the program cannot be started or ends
// with a status other than 0. `whileRunning`, when not empty, is called once the program has started and before its
// outputs are read, for work that can overlap with it. A signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, ...; on Windows Ctrl-C and Ctrl-Break) meanwhile removes the temporary file, is passed on
// to the program and ends this process as it would have without the program (platform::InterruptGuard). The trace
// setting, CIRRANE_COLOR (through colors.ColorsEnabled, for CF_COLOR), PATH and TMPDIR (the folder of the temporary
// file) come from `environment`.
util::Error InvokeCF(const std::vector<std::string>& arguments, std::string& stdoutSink, std::string& stderrSink,
                     const std::function<void()>& whileRunning, const util::Environment& environment,
                     const terminal::ColorSupport& colors, trace::Printer& childTrace);

// Where the bearer token comes from. The command object is handed one; tests hand it a
// fake that answers without a child process.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // What `oauth-token` printed on standard output, or why there is nothing. `whileWaiting`,
  // when given, runs once while the source is busy, for work that can overlap with it.
  virtual util::Result<std::string> oauthToken(const std::function<void()>& whileWaiting) = 0;
};

// The real source: the cloud CLI, run by InvokeCF with what it was made with.
class CfTokenSource : public TokenSource {
 public:
  CfTokenSource(const util::Environment& environment, terminal::ColorSupport colors, trace::Printer& childTrace)
      : environment_(environment), colors_(std::move(colors)), childTrace_(childTrace) {}
  util::Result<std::string> oauthToken(const std::function<void()>& whileWaiting) override;

 private:
  const util::Environment& environment_;
  terminal::ColorSupport colors_;
  trace::Printer& childTrace_;
};

}  // namespace vpn
