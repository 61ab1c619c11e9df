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
  // Whether a write did not reach its destination (the bytes are then lost; a writer
  // carries on).
  virtual bool failed() const { return false; }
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
  bool failed() const override { return failed_; }

 private:
  void send(std::string_view bytes);

  platform::NativeHandle fd_ = platform::kNoHandle;
  std::optional<platform::StandardStream> stream_;
  std::string buffer_;
  bool failed_ = false;
  bool enlarged_ = false;
};

// Standard error, written at once. The standard output it is made with is flushed first,
// so the two streams keep their order when they share a terminal or a file.
class ErrorOutput : public OutputStream {
 public:
  explicit ErrorOutput(OutputStream& standardOutput) : standardOutput_(standardOutput) {}
  void write(std::string_view bytes) override;

 private:
  OutputStream& standardOutput_;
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

}  // namespace terminal
