/*
 * Starts child processes for tests, collects their output and turns their wait status into a
 * result. runProcess creates the pipes, lets spawnChild start the child, and serves both outputs
 * from one poll loop, so a child filling one pipe is not left waiting while the other is read. It
 * reaps the child only after both outputs have closed. processRuns stands apart and asks the
 * kernel about any process id.
 */
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/process.h"

namespace testsupport {

pid_t spawnChild(const std::string& exe, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, int in, int out, int err, const std::string& workingDir,
                 bool ownProcessGroup) {
  platform::SpawnOptions options;
  options.program = exe;
  options.arguments = args;
  options.environment = env;
  // The sanitizer settings of the test run reach every child, so that a report there
  // ends the child the same way it would end the tests themselves.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A value given in `env` wins over the one inherited from the test run.
    const char* value = std::getenv(name);
    if (value != nullptr && env.count(name) == 0) options.environment[name] = value;
  }
  options.workingDirectory = workingDir;
  options.input = in;
  options.output = out;
  options.error = err;
  options.ownProcessGroup = ownProcessGroup;
  options.defaultInterrupts = true;
  auto started = platform::Child::start(options);
  // The caller waits for the child by its id.
  return started.err ? -1 : started.value.id();
}

void expectNoSanitizerReport(const std::string& exe, const std::string& err) {
  // A report fails the test, whatever status the child ended with.
  for (const char* report :
       {"SUMMARY: AddressSanitizer", "SUMMARY: LeakSanitizer", "SUMMARY: UndefinedBehaviorSanitizer"}) {
    EXPECT_EQ(err.find(report), std::string::npos) << exe << " reported:\n" << err;
  }
}

namespace {

// Keeps the first and last `keep` bytes across calls. With `keep` 4, the chunks `abcdef` and `gh`
// leave `abcd` in `out`, `efgh` in `outTail` and 8 in `outSize`. Short output appears whole in
// both.
void keepEnds(ProcessResult& result, std::string_view bytes, size_t keep) {
  result.outSize += bytes.size();
  // The inner min keeps the unsigned subtraction from wrapping below zero.
  size_t toHead = std::min(bytes.size(), keep - std::min(keep, result.out.size()));
  result.out.append(bytes.substr(0, toHead));
  result.outTail.append(bytes);
  if (result.outTail.size() > keep) result.outTail.erase(0, result.outTail.size() - keep);
}

}  // namespace

ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& input,
                         const ProcessControl& control) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps these ends out of other children; a stray copy of a write end would hold
  // back end of file.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  pid_t pid = spawnChild(exe, args, env, in[0], out[1], err[1], "", control.ownProcessGroup);
  // The parent must drop the child's ends, or its reads would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("spawn " + exe);
  }
  // Nothing is read until this returns, so a child that fills a pipe waits meanwhile. The time
  // limit starts only afterwards.
  if (control.whileRunning) control.whileRunning(pid);
  const bool limited = control.limit.count() > 0;
  const auto deadline = std::chrono::steady_clock::now() + control.limit;
  size_t written = 0;
  ProcessResult result;
  // poll ignores negative descriptors, so -1 marks a slot as closed or unused.
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {input.empty() ? -1 : in[1], POLLOUT, 0}};
  if (input.empty()) close(in[1]);
  std::string* sinks[2] = {&result.out, &result.err};
  // Counts the outputs only. A grandchild that inherited one keeps the loop going after the child
  // itself has ended.
  int open = 2;
  char buf[65536];
  while (open > 0) {
    int timeout = -1;
    if (limited && !result.killedAtLimit) {
      // Rounded up so that 0.4 ms left waits 1 ms instead of expiring early. The floor of 0
      // matters because a negative timeout means waiting for ever.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    int ready = poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      // The loop goes on after the kill, now without a timeout, to collect what is still in the
      // pipes.
      kill(pid, SIGKILL);
      result.killedAtLimit = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // A hangup can arrive with data still unread, so the pipe is closed when read returns 0, not
      // on the hangup itself.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0 && i == 0 && control.keepOutput > 0) {
        keepEnds(result, std::string_view(buf, static_cast<size_t>(n)), control.keepOutput);
      } else if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // Closing after the last byte gives the child its end of input; a failed write drops the
      // rest.
      if (n < 0 || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  // The outputs can close before all input is sent. Closing here lets a child still reading reach
  // end of input before it is waited for.
  if (fds[2].fd >= 0) close(fds[2].fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3, a death by SIGKILL gives 128 + 9 = 137. `endSignal` tells that apart
  // from a plain exit with 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  expectNoSanitizerReport(exe, result.err);
  return result;
}

bool processRuns(pid_t pid) {
  // Signal 0 delivers nothing and only tests whether the process could be signalled.
  if (kill(pid, 0) != 0) return false;
  // The state follows the command name, which is in parentheses and may hold anything.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream stat;
  stat << in.rdbuf();
  std::string text = stat.str();
  // For `42 (a) b) S 1` the last `)` is the one before the state, which follows after one space. A
  // process that vanished meanwhile leaves no text and counts as ended.
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  char state = text[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace testsupport
