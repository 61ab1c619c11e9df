#pragma once

#include <exception>
#include <string>
#include <utility>

namespace util {

// Ends the running command early: raised by the UI's failure path (UI::Failed), by the
// default handler for configuration errors and by the print-defaults answer, caught by the
// command object's Run, which turns it into the exit status. It is the only exception that
// crosses layers, so it lives at the bottom where every layer may raise it. The status is
// carried as a number; the text is printed with a line end unless the abort is quiet.
class CommandAbort : public std::exception {
 public:
  // A failure whose text is printed; status 1.
  explicit CommandAbort(std::string text) : text_(std::move(text)) {}
  // A failure that has printed all it had to say (`text` only names it).
  static CommandAbort quiet(std::string text, int status = 1) {
    CommandAbort abort(std::move(text));
    abort.quiet_ = true;
    abort.status_ = status;
    return abort;
  }

  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& value() const { return text_; }
  int status() const { return status_; }
  bool isQuiet() const { return quiet_; }

 private:
  std::string text_;
  int status_ = 1;
  bool quiet_ = false;
};

}  // namespace util
