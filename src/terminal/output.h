#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/handle.h"

namespace terminal {

// A byte sink for user-facing output. Standard output is buffered and flushed before
// anything is written to standard error, so the two streams keep their order when they
// share a terminal or a file.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

// Buffered writer on a file descriptor or a standard stream; write errors are ignored.
class FdOutput : public OutputStream {
 public:
  explicit FdOutput(platform::NativeHandle fd) : fd_(fd) {}
  // A standard stream, written as text where that differs from bytes (a Windows console).
  explicit FdOutput(platform::StandardStream stream) : stream_(stream) {}
  ~FdOutput() override { flush(); }
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  void send(std::string_view bytes);

  platform::NativeHandle fd_ = platform::kNoHandle;
  std::optional<platform::StandardStream> stream_;
  std::string buffer_;
};

// Collects output in memory.
class StringOutput : public OutputStream {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// The process's standard output.
OutputStream& stdoutStream();
// Flushes standard output; called before anything goes to standard error and at exit.
void flushStdout();
// Writes to standard error (after flushing standard output).
void writeStderr(std::string_view text);

}  // namespace terminal
