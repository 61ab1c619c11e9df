#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Whether the tests (and so the plug-in they run) are built with the address checker,
// which reserves a vast address space of its own: runs under an address-space limit
// are not possible then.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

struct ProcessResult {
  int status = -1;    // exit status; 128 + signal number when killed by a signal
  int endSignal = 0;  // the signal that ended the child, 0 when it exited
  bool killedAtLimit = false;
  std::string out;
  std::string err;
  // With ProcessControl::keepOutput: the last bytes of standard output (`out` holds the
  // first ones), and how many bytes it had in all.
  std::string outTail;
  size_t outSize = 0;
};

// For tests that act on a child while it runs.
struct ProcessControl {
  // The child leads a process group of its own, so that a signal sent to that group
  // reaches it and its children and not the test.
  bool ownProcessGroup = false;
  // Called with the child's id once it has started, before its outputs are collected.
  std::function<void(pid_t)> whileRunning;
  // A child still running after this long is killed (SIGKILL) and the result says so, so
  // that a child that would hang fails the test instead; zero waits for ever.
  std::chrono::seconds limit{0};
  // When not zero, only this many bytes of the start and of the end of standard output
  // are kept (a child may write more than a test should hold).
  size_t keepOutput = 0;
};

// Starts `exe` with the descriptors `in`, `out` and `err` as its standard input, output
// and error, in `workingDir` (this process's when empty), with exactly `env` plus the
// sanitizer settings of the test run, so that a report there ends the child the way it
// would end the tests themselves. SIGINT, SIGTERM and SIGHUP start with their default
// dispositions and unblocked, whatever the test runner inherited; with
// `ownProcessGroup` the child leads a process group of its own. The pid, or -1 when it
// cannot be started.
pid_t spawnChild(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, int in, int out, int err,
                 const std::string& workingDir = "", bool ownProcessGroup = false);
// Fails the current test when a child's error output holds a sanitizer report.
void expectNoSanitizerReport(const std::string& exe, const std::string& err);

// Runs `exe` with exactly the given environment (nothing inherited), standard input
// from `input`, and both outputs captured. SIGINT, SIGTERM and SIGHUP start with their
// default dispositions and unblocked, whatever the test runner inherited.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& input = "",
                         const ProcessControl& control = {});

// Whether process `pid` still runs; a process that has ended but was not yet reaped by
// its parent counts as ended.
bool processRuns(pid_t pid);

}  // namespace testsupport
