#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/handle.h"
#include "util/error.h"

namespace trace {

// Where trace output goes. Every call writes one whole line: a text without a line end
// gets one.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void Print(std::string_view text) = 0;
  // Whether the printer writes anything at all (the silent printer does not).
  virtual bool enabled() const { return true; }
  // Closes the stream behind the printer when it has one that can be closed.
  virtual util::Error Close() { return {}; }
  virtual bool closable() const { return false; }
};

// Discards everything.
class NullLogger : public Printer {
 public:
  void Print(std::string_view) override {}
  bool enabled() const override { return false; }
};

// Writes whole lines to a file or to standard error, one write per call.
class LoggerImpl : public Printer {
 public:
  // Writes to `file`, which it owns.
  explicit LoggerImpl(platform::OwnedHandle file) : file_(std::move(file)) {}
  // Writes to standard error (Windows: as text on a console, see platform/console.h).
  LoggerImpl() = default;
  void Print(std::string_view text) override;
  util::Error Close() override;
  bool closable() const override { return true; }

 private:
  platform::OwnedHandle file_;
  bool closed_ = false;
};

// "" or "false" (any case): silent; "true" (any case): standard error; anything else
// names a file that the trace is appended to.
std::shared_ptr<Printer> NewLogger(std::string_view setting);
// A printer appending to `path` (created 0666 less the umask). Only a regular file or a
// character device (a terminal, /dev/stderr) is written to: a FIFO, a socket or a
// directory counts as a file that cannot be opened, so no trace write can wait for a
// reader. When the file cannot be opened, the printer writes to standard error instead,
// beginning with a line that says why.
std::shared_ptr<Printer> NewFileLogger(const std::string& path);
std::shared_ptr<Printer> NewStderrLogger();

// The library-wide printer: silent unless replaced.
std::shared_ptr<Printer>& Logger();

// Runs before every trace write, whatever the destination. Start-up registers the flush of
// standard output, which is buffered in a layer above this one: a trace that shares a
// terminal or a file with standard output then comes after the output written before it.
void setBeforeWrite(void (*hook)());

}  // namespace trace
