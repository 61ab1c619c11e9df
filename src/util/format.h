#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace util {

// One argument of a printf-style pattern.
class FmtArg {
 public:
  FmtArg(std::string_view s) : v_(std::string(s)) {}
  FmtArg(const std::string& s) : v_(s) {}
  FmtArg(const char* s) : v_(std::string(s)) {}
  FmtArg(int i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(long long i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(unsigned i) : v_(static_cast<int64_t>(i)) {}
  FmtArg(bool b) : v_(b) {}
  FmtArg(double d) : v_(d) {}

  const std::variant<std::string, int64_t, bool, double>& value() const { return v_; }

 private:
  std::variant<std::string, int64_t, bool, double> v_;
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
