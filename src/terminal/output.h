#pragma once

#include <string>
#include <string_view>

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

// Buffered writer on a file descriptor; write errors are ignored.
class FdOutput : public OutputStream {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  ~FdOutput() override { flush(); }
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  int fd_;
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
