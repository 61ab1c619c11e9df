#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace util {

// One argument of a printf-style pattern. A text is not copied: it must outlive the
// call it is passed to, as a temporary of the calling expression does. A message may
// carry a whole answer of the service, and each copy would cost as much again.
class FmtArg {
 public:
  FmtArg(std::string_view s) : v_(s) {}
  FmtArg(const std::string& s) : v_(std::string_view(s)) {}
  FmtArg(const char* s) : v_(std::string_view(s)) {}
  FmtArg(int i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(long long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(unsigned i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(bool b) : v_(b) {}
  FmtArg(double d) : v_(d) {}

  const std::variant<std::string_view, int64_t, bool, double>& value() const { return v_; }
  // The text, or nullptr when the argument is no text.
  const std::string_view* text() const { return std::get_if<std::string_view>(&v_); }

 private:
  std::variant<std::string_view, int64_t, bool, double> v_;
};

// printf-style formatting with the verbs %s, %v, %d and %q (a double-quoted, escaped
// text) and %%. A verb without an argument is written as "%!v(MISSING)", and arguments
// left over are listed at the end, so a wrong pattern shows up instead of crashing.
std::string Sprintf(std::string_view pattern, std::initializer_list<FmtArg> args = {});

// The double-quoted form of a text: quotes, backslashes, control characters, invalid
// UTF-8 and non-printable code points escaped, printable characters kept as they are.
std::string Quote(std::string_view text);

// The default text form of a value: texts as they are, numbers in their shortest form.
std::string DefaultText(const FmtArg& arg);

}  // namespace util
