#pragma once

#include <initializer_list>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "terminal/output.h"
#include "terminal/presentation.h"
#include "terminal/table.h"
#include "trace/trace.h"
#include "util/abort.h"
#include "util/format.h"

namespace terminal {

// The text carried by the quiet failure that `Failed` ends a command with; the
// dispatcher prints nothing more for it.
inline constexpr const char* kQuietFailure = "This shouldn't print anything";

using Args = std::initializer_list<util::FmtArg>;

class UI {
 public:
  virtual ~UI() = default;
  virtual std::string Ask(std::string_view prompt, Args args = {}) = 0;
  virtual std::string AskForPassword(std::string_view prompt, Args args = {}) = 0;
  virtual bool Confirm(std::string_view prompt, Args args = {}) = 0;
  // Prints the failure banner, "Incorrect Usage." and the usage of the current command,
  // then ends the command at once with status 1 (a quiet util::CommandAbort).
  [[noreturn]] virtual void FailWithUsage(std::string_view usage) = 0;
  // Prints the failure banner and the message, then ends the command.
  [[noreturn]] virtual void Failed(std::string_view message, Args args = {}) = 0;
  virtual void Ok() = 0;
  virtual void Prompt(std::string_view message, Args args = {}) = 0;
  // Writes the message, formatted with the arguments, and a line end. The message is a
  // pattern: user text goes in as an argument of "%s".
  virtual void Say(std::string_view message, Args args = {}) = 0;
  virtual std::unique_ptr<Table> NewTable(std::vector<std::string> headers) = 0;
  virtual void Warn(std::string_view message, Args args = {}) = 0;
};

class TerminalUI : public UI {
 public:
  // `inputFd` is the handle questions are read from (its echo is switched off for
  // passwords when it is a terminal). `out` is where everything is written, coloured as
  // `presentation` says; a failure is written to `failureTrace` too (the library-wide
  // trace printer).
  TerminalUI(std::istream& input, platform::NativeHandle inputFd, OutputStream& out, Presentation presentation,
             trace::Printer& failureTrace)
      : stdin_(input), inputFd_(inputFd), out_(out), presentation_(presentation), failureTrace_(failureTrace) {}

  std::string Ask(std::string_view prompt, Args args = {}) override;
  std::string AskForPassword(std::string_view prompt, Args args = {}) override;
  bool Confirm(std::string_view prompt, Args args = {}) override;
  [[noreturn]] void FailWithUsage(std::string_view usage) override;
  [[noreturn]] void Failed(std::string_view message, Args args = {}) override;
  void Ok() override;
  void Prompt(std::string_view message, Args args = {}) override;
  void Say(std::string_view message, Args args = {}) override;
  std::unique_ptr<Table> NewTable(std::vector<std::string> headers) override;
  void Warn(std::string_view message, Args args = {}) override;

  [[noreturn]] void PanicQuietly();

 private:
  std::istream& stdin_;
  platform::NativeHandle inputFd_;
  OutputStream& out_;
  Presentation presentation_;
  trace::Printer& failureTrace_;
};

std::unique_ptr<UI> NewUI(std::istream& input, platform::NativeHandle inputFd, OutputStream& output,
                          Presentation presentation, trace::Printer& failureTrace);

}  // namespace terminal
