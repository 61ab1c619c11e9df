#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Where a watched child's standard output and standard error go: one pipe for both (as
// with "2>&1"), or one pseudo-terminal for both (as on a screen; raw mode, so the
// bytes arrive as written, without line-end translation).
enum class Screen { SharedPipe, Terminal };

// A file that a watched child's standard error is appended to, so that its standard
// output alone is watched and the test reads the file when it likes (a server's log).
struct ErrorFile {
  std::string path;
};

// A child whose output is read while it runs, so a test can look at what is already
// visible while the child still waits for something. Standard input is a pipe that
// stays open until `finish`. The environment is exactly `env` (see spawnChild); the
// working directory is `workingDir`, or this process's when empty.
class LiveProcess {
 public:
  LiveProcess(const std::string& exe, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, Screen screen, const std::string& workingDir = "");
  // Standard output on a pipe, standard error to `errorFile`.
  LiveProcess(const std::string& exe, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const ErrorFile& errorFile);
  // Ends the child by its pid when it still runs, and reaps it.
  ~LiveProcess();
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reads until `text` is part of the output. False when the output ends before it comes,
  // or when nothing arrives for a long while: a safety net that makes a broken run fail
  // the test instead of hanging it.
  bool readUntil(std::string_view text);
  // Reads the output to its end and reaps the child: its exit status, or 128 + the
  // signal that ended it. A sanitizer report in the output or the error file fails the
  // test.
  int finish();
  // Everything read so far.
  const std::string& output() const { return output_; }

 private:
  // Starts the child; standard error goes to `errorFile` when one is named, else where
  // standard output goes.
  void start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, Screen screen,
             const std::string& workingDir);
  // Reads once; false at the end of the output or when nothing came in time.
  bool readMore();

  std::string exe_;
  std::string errorFile_;
  pid_t pid_ = -1;
  int outputFd_ = -1;
  int inputFd_ = -1;
  bool reaped_ = false;
  std::string output_;
};

}  // namespace testsupport
