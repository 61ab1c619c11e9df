#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/paths.h"
#include "util/error.h"

namespace platform {

// Finds the program `name` the way a shell would, using the PATH given by `variable`.
// A name that holds a separator ("/", on Windows also "\" or a drive) is returned as it
// is, and starting it tells whether it exists. POSIX: the first PATH folder (an empty element is the current folder)
// that holds an executable regular file of that name. Windows: PATH split at ";", and in
// each folder the name as given when it already ends in one of the PATHEXT extensions,
// else the name with each PATHEXT extension in turn (".COM;.EXE;.BAT;.CMD" when PATHEXT is
// unset), so "cf" is found as "cf.exe". Returns the full path; when nothing is found,
// Cause::CannotStart with the system's words for a missing file ("No such file or
// directory") as the text, which the caller puts in a sentence of its own.
util::Result<std::string> findProgram(std::string_view name, const VariableLookup& variable);

// How a child process is started.
struct SpawnOptions {
  // The program's path, used as it is (see findProgram for a bare name).
  std::string program;
  // The arguments after the program name; the child's first argument is `program`.
  // Windows: quoted into a command line that the C runtime splits back into exactly
  // these arguments.
  std::vector<std::string> arguments;
  // Exactly the child's environment; this process's own is neither read nor changed.
  std::map<std::string, std::string> environment;
  // The child's working directory; this process's when empty.
  std::string workingDirectory;
  // The child's standard streams: kNoHandle shares this process's own; any other handle
  // becomes that stream of the child (and only those three are inherited).
  NativeHandle input = kNoHandle;
  NativeHandle output = kNoHandle;
  NativeHandle error = kNoHandle;
  // The child leads a process group of its own (POSIX setpgid; Windows
  // CREATE_NEW_PROCESS_GROUP), so that a signal sent to that group reaches it and its
  // children and not this process.
  bool ownProcessGroup = false;
  // POSIX: SIGINT, SIGTERM and SIGHUP start at their default disposition and unblocked
  // even when this process ignores or blocks them (a test runner that inherited them
  // so). Windows: Ctrl-C is enabled for the child.
  bool defaultInterrupts = false;
};
// Every child starts with SIGPIPE and SIGXFSZ at their default disposition, whatever this
// process set for itself at start (prepareProcess), and with this process's signal mask.

// How a child ended. `code` is the exit status, or on POSIX 128 + the signal that ended
// it (then `signal` names it, else it is 0). Windows: the process's exit code as an int
// (0xC000013A after Ctrl-C); `signal` is 0.
struct ChildExit {
  int code = -1;
  int signal = 0;
};

// A started child process. Going away without wait() leaves the child running unreaped
// (POSIX) or closes the handle to it (Windows).
class Child {
 public:
  Child() = default;
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts the child. A program that cannot be started (missing, not executable) gives
  // Cause::CannotStart and the system's words alone as the text ("Permission denied");
  // the other failures name their step ("fork: Resource temporarily unavailable").
  static util::Result<Child> start(const SpawnOptions& options);

  // The process id (POSIX pid, Windows process id); -1 when nothing was started.
  int id() const { return id_; }
  // Waits for the child's end, going on after interruptions. Step "wait".
  util::Result<ChildExit> wait();
  // Ends the child at once (POSIX SIGKILL, Windows TerminateProcess with exit code 1);
  // it must still be waited for.
  void kill();

 private:
  int id_ = -1;
  NativeHandle process_ = kNoHandle;  // Windows: the process handle
};

// While an InterruptGuard lives, an outside request to end this process (POSIX: each
// signal whose default action ends the process and that was not ignored when the guard was
// made: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU; Windows: Ctrl-C, Ctrl-Break, closing the console) is taken in by runCapturing
// instead of ending the process at once. There it removes the file named by
// removeOnInterrupt, passes the request on to the child, and ends this process as the
// request itself would have (POSIX: by the same signal; Windows: exit code 0xC000013A, as
// the default console handling). A request that arrives while no runCapturing is running
// is answered the same way when the guard goes away, after the caller had the chance to
// remove the file itself. Make the guard before the file exists and let it go after the
// file is gone, and no moment of a run can leave the file behind. Afterwards every
// disposition, handler and the signal mask are as they were before. One guard at a time.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // The file to delete when an interrupt ends the run.
  void removeOnInterrupt(std::string path);
  // When the guard could not be set up: why (runCapturing then refuses to start).
  const util::Error& setupError() const;

  struct State;
  State& state() { return *state_; }

 private:
  // Owned; a raw pointer because the strict POSIX build of this folder cannot include
  // <memory> (the C++ library's own header needs more than POSIX declares).
  State* state_ = nullptr;
};

// Keeps the last `limit` bytes written to it, for an output of which only the end can
// matter and whose size a child decides.
class TailBuffer {
 public:
  explicit TailBuffer(std::size_t limit) : limit_(limit) {}
  void append(const char* bytes, std::size_t size);
  // The kept bytes, in order.
  std::string text() const;
  // Whether bytes were dropped from the front.
  bool truncated() const { return truncated_; }

 private:
  std::size_t limit_;
  std::string kept_;
  bool truncated_ = false;
};

// Starts the child of `options` with its standard output and standard error on pipes of
// this process (options.output and options.error are ignored), standard input as the
// options say, and collects the output whole into `output` and the end of the error into
// `errorTail`, reading both together so that neither pipe can fill up and stall the child.
// `whileRunning`, when given, is called once after the start and before anything is read,
// for work that can overlap with the child. Reading stops once the child itself has ended
// and what it wrote is read, even when something it left running still holds its outputs
// open. An interrupt held by `guard` ends this process as InterruptGuard says; this
// function then does not return. Errors: the start (see Child::start) and the steps of the
// collection ("signal", "pipe", "poll", "wait").
util::Result<ChildExit> runCapturing(const SpawnOptions& options, std::string& output, TailBuffer& errorTail,
                                     InterruptGuard& guard, const std::function<void()>& whileRunning = {});

}  // namespace platform
