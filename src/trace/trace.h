#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console.h"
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
  // Whether what the printer writes lands on a terminal, where a control character in
  // it would be acted on instead of shown.
  virtual bool isTerminal() const { return false; }
};

// Discards everything.
class NullLogger : public Printer {
 public:
  void Print(std::string_view) override {}
  bool enabled() const override { return false; }
};

// Where a printer writes when it has no file of its own (Windows: as text on a console,
// see platform/console.h), and what runs before each of its lines, whatever their
// destination. Start-up hands in standard error and the flush of standard output, which
// is buffered in a layer above this one: a trace that shares a terminal or a file with
// standard output then comes after the output written before it.
struct Console {
  platform::StandardStream stream;
  std::function<void()> beforeWrite = {};
};

// Writes whole lines to a file or to its console stream, one write per call.
class LoggerImpl : public Printer {
 public:
  // Writes to `file`, which it owns.
  LoggerImpl(platform::OwnedHandle file, Console console) : file_(std::move(file)), console_(std::move(console)) {}
  // Writes to the console stream.
  explicit LoggerImpl(Console console) : console_(std::move(console)) {}
  void Print(std::string_view text) override;
  // Closes the file, or the console stream itself.
  util::Error Close() override;
  bool closable() const override { return true; }
  bool isTerminal() const override;

 private:
  platform::OwnedHandle file_;
  Console console_;
  bool closed_ = false;
};

// "" or "false" (any case): silent; "true" (any case): the console stream; anything else
// names a file that the trace is appended to.
std::shared_ptr<Printer> NewLogger(std::string_view setting, const Console& console);
// A printer appending to `path` (created 0666 less the umask). Only a regular file or a
// character device (a terminal, /dev/stderr) is written to: a FIFO, a socket or a
// directory counts as a file that cannot be opened, so no trace write can wait for a
// reader. When the file cannot be opened, the printer writes to the console stream
// instead, beginning with a line that says why.
std::shared_ptr<Printer> NewFileLogger(const std::string& path, const Console& console);
std::shared_ptr<Printer> NewConsoleLogger(const Console& console);

}  // namespace trace
