#include "terminal/output.h"

#include <unistd.h>

#include "util/files.h"

namespace terminal {

void FdOutput::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > (1u << 16)) {
    flush();
    if (bytes.size() > (1u << 16)) {
      util::writeAll(fd_, bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void FdOutput::flush() {
  if (buffer_.empty()) return;
  util::writeAll(fd_, buffer_);
  buffer_.clear();
}

OutputStream& stdoutStream() {
  static FdOutput* out = new FdOutput(STDOUT_FILENO);  // lives until exit; flushed explicitly
  return *out;
}

void flushStdout() { stdoutStream().flush(); }

void writeStderr(std::string_view text) {
  flushStdout();
  util::writeAll(STDERR_FILENO, text);
}

}  // namespace terminal
