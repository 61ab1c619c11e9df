/*
 * Runs a child with its input and output held by the test and collects the output in one string as
 * it arrives. start() opens the channels and spawns; readUntil() and finish() both draw through
 * readMore(), which sets outputFd_ to -1 at the end of the output. finish() closes the input,
 * drains the rest and reaps; the destructor kills and reaps a child that finish() did not.
 */
#include "support/live_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/process.h"
#include "support/temp_dir.h"

namespace testsupport {
namespace {

// Long enough for any run on a loaded machine; only a broken run waits this long.
constexpr int kPatienceMs = 60000;

void closeOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

}  // namespace

LiveProcess::LiveProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, Screen screen, const std::string& workingDir)
    : exe_(exe) {
  start(args, env, screen, workingDir);
}

LiveProcess::LiveProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const ErrorFile& errorFile)
    : exe_(exe), errorFile_(errorFile.path) {
  start(args, env, Screen::SharedPipe, "");
}

void LiveProcess::start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                        Screen screen, const std::string& workingDir) {
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int childEnd = -1;
  if (screen == Screen::Terminal) {
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&outputFd_, &childEnd, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    // openpty takes no close-on-exec flag, so both ends are marked afterwards.
    closeOnExec(outputFd_);
    closeOnExec(childEnd);
  } else {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    outputFd_ = out[0];
    childEnd = out[1];
  }
  int errorEnd = childEnd;
  if (!errorFile_.empty()) {
    errorEnd = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (errorEnd < 0) throw std::runtime_error("open " + errorFile_);
  }
  pid_ = spawnChild(exe_, args, env, in[0], childEnd, errorEnd, workingDir);
  ::close(in[0]);
  ::close(childEnd);
  // The parent must keep no writing end, or the output would never reach its end.
  if (errorEnd != childEnd) ::close(errorEnd);
  inputFd_ = in[1];
  if (pid_ < 0) {
    ::close(inputFd_);
    ::close(outputFd_);
    throw std::runtime_error("spawn " + exe_);
  }
}

LiveProcess::~LiveProcess() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (inputFd_ >= 0) ::close(inputFd_);
  if (outputFd_ >= 0) ::close(outputFd_);
}

bool LiveProcess::readMore() {
  if (outputFd_ < 0) return false;
  pollfd p{outputFd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, kPatienceMs);
  } while (ready < 0 && errno == EINTR);
  // A timeout leaves outputFd_ open, which is how finish() tells a hanging child from one whose
  // output ended.
  if (ready <= 0) return false;
  char buf[65536];
  ssize_t n;
  do {
    n = ::read(outputFd_, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  // A pseudo-terminal reports the end (every writer gone) as EIO.
  if (n <= 0) {
    ::close(outputFd_);
    outputFd_ = -1;
    return false;
  }
  output_.append(buf, static_cast<size_t>(n));
  return true;
}

bool LiveProcess::readUntil(std::string_view text) {
  // The whole output is searched each time, so text split across two reads is found and text
  // already read matches at once.
  while (output_.find(text) == std::string::npos) {
    if (!readMore()) return false;
  }
  return true;
}

int LiveProcess::finish() {
  ::close(inputFd_);
  // The closed pipe gives the child its end of input; -1 keeps the destructor from closing the
  // number again.
  inputFd_ = -1;
  while (readMore()) {
  }
  // Output that never ended means a child that hangs: end it rather than wait forever.
  if (outputFd_ >= 0) ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  expectNoSanitizerReport(exe_, output_);
  if (!errorFile_.empty()) expectNoSanitizerReport(exe_, readFile(errorFile_));
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
