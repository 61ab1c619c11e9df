#include "terminal/output.h"

#include "platform/handle.h"

namespace terminal {

void FdOutput::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > (1u << 16)) {
    flush();
    if (bytes.size() > (1u << 16)) {
      send(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void FdOutput::flush() {
  if (buffer_.empty()) return;
  send(buffer_);
  buffer_.clear();
}

void FdOutput::send(std::string_view bytes) {
  if (stream_) {
    platform::writeStandard(*stream_, bytes);
  } else {
    platform::writeAll(fd_, bytes.data(), bytes.size());
  }
}

OutputStream& stdoutStream() {
  static FdOutput* out = new FdOutput(platform::StandardStream::Output);  // lives until exit; flushed explicitly
  return *out;
}

void flushStdout() { stdoutStream().flush(); }

void writeStderr(std::string_view text) {
  flushStdout();
  platform::writeStandard(platform::StandardStream::Error, text);
}

}  // namespace terminal
