#pragma once

#include <exception>
#include <string>
#include <utility>

namespace util {

// Ends the running command early: raised by the UI's failure path (UI::Failed) and by
// the default handler for configuration errors, caught by the command dispatcher, which
// turns it into the exit status. It is the only exception that crosses layers, so it
// lives at the bottom where every layer may raise it. Its text is printed unless it is
// the quiet one.
class CommandAbort : public std::exception {
 public:
  explicit CommandAbort(std::string value) : value_(std::move(value)) {}
  const char* what() const noexcept override { return value_.c_str(); }
  const std::string& value() const { return value_; }

 private:
  std::string value_;
};

}  // namespace util
