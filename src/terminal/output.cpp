#include "terminal/output.h"

#include "platform/handle.h"

namespace terminal {

void FdOutput::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > (1u << 16)) {
    // Output that fills the buffer is long: its pipe may take more at a time.
    if (stream_ && !enlarged_) platform::enlargePipeBuffer(*stream_);
    enlarged_ = true;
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
  bool written =
      stream_ ? platform::writeStandard(*stream_, bytes) : platform::writeAll(fd_, bytes.data(), bytes.size());
  if (!written) failed_ = true;
}

void ErrorOutput::write(std::string_view bytes) {
  standardOutput_.flush();
  platform::writeStandard(platform::StandardStream::Error, bytes);
}

}  // namespace terminal
