#include "terminal/output.h"

#include <unistd.h>

#include <cerrno>

namespace terminal {
namespace {

void writeFully(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void FdOutput::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > (1u << 16)) {
    flush();
    if (bytes.size() > (1u << 16)) {
      writeFully(fd_, bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void FdOutput::flush() {
  if (buffer_.empty()) return;
  writeFully(fd_, buffer_);
  buffer_.clear();
}

OutputStream& stdoutStream() {
  static FdOutput* out = new FdOutput(STDOUT_FILENO);  // lives until exit; flushed explicitly
  return *out;
}

void flushStdout() { stdoutStream().flush(); }

void writeStderr(std::string_view text) {
  flushStdout();
  writeFully(STDERR_FILENO, text);
}

}  // namespace terminal
