#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/environment.h"
#include "util/error.h"

namespace vpn {

// The trace setting of the run: CIRRANE_TRACE. The one place that names the variable.
std::string traceSetting(const util::Environment& environment);

// Runs the cloud CLI ("cf", found through PATH) with `arguments`, standard input
// inherited and both outputs captured. Before it starts, CF_TRACE and CF_COLOR are set
// in this process's environment: CF_TRACE is the lower-cased trace setting when that is
// "", "true" or "false", otherwise a fresh private temporary file whose content is
// copied to the library-wide trace printer and which is deleted afterwards. Returns an
// error when the program cannot be started or ends with a status other than 0.
// `whileRunning`, when given, is called once the program has started and before its
// outputs are read, for work that can overlap with it.
// SIGINT, SIGTERM or SIGHUP meanwhile removes the temporary file, is passed on to the
// program and ends this process by the same signal.
// The trace setting and TMPDIR (the folder of the temporary file) come from `environment`.
util::Error InvokeCF(const std::vector<std::string>& arguments, std::string& stdoutSink, std::string& stderrSink,
                     const std::function<void()>& whileRunning = {},
                     const util::Environment& environment = util::startEnvironment());

// Where the bearer token comes from. The command object is handed one; tests hand it a
// fake that answers without a child process.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // What `oauth-token` printed on standard output, or why there is nothing. `whileWaiting`,
  // when given, runs once while the source is busy, for work that can overlap with it.
  virtual util::Result<std::string> oauthToken(const std::function<void()>& whileWaiting) = 0;
};

// The real source: the cloud CLI, run by InvokeCF with the environment it was made with.
class CfTokenSource : public TokenSource {
 public:
  explicit CfTokenSource(const util::Environment& environment) : environment_(environment) {}
  util::Result<std::string> oauthToken(const std::function<void()>& whileWaiting) override;

 private:
  const util::Environment& environment_;
};

// Holds SIGINT, SIGTERM and SIGHUP (those not ignored since start) and SIGCHLD back for
// its lifetime, so that runChild can learn of them without a handler. Made before the
// temporary trace file exists and gone after it was deleted, so no moment of a run can
// leave the file behind; a signal still held when it goes is then delivered as usual.
// Afterwards the signal mask and the SIGCHLD disposition are as they were before.
class ChildSignals {
 public:
  ChildSignals();
  ~ChildSignals();
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;

  // The file to delete when a signal ends the run.
  void removeOnSignal(std::string path);

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Starts `program` (searched through PATH) and collects its outputs; the platform part.
// Reading stops once the program itself has ended and what it wrote is read, even when
// something it left running still holds its outputs open. A signal held by `signals`
// ends this process as described for InvokeCF.
struct ChildResult {
  int exitStatus = -1;
  util::Error err;
};
ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments, std::string& out,
                     std::string& err, ChildSignals& signals, const std::function<void()>& whileRunning = {});

}  // namespace vpn
