#pragma once

#include <memory>
#include <string>
#include <utility>

namespace util {

// An error is a value with a text. A default-constructed Error means "no error".
// Copies share identity, so a few well-known errors can be made once and compared
// with `is` (callers rely on telling "path not found" from a look-alike text).
class Error {
 public:
  Error() = default;
  explicit Error(std::string text, int sysErrno = 0)
      : state_(std::make_shared<const State>(State{std::move(text), sysErrno})) {}

  explicit operator bool() const { return state_ != nullptr; }
  const std::string& text() const {
    static const std::string empty;
    return state_ ? state_->text : empty;
  }
  // The errno of a failed system call, 0 for errors of our own.
  int sysErrno() const { return state_ ? state_->sysErrno : 0; }
  bool is(const Error& other) const { return state_ && state_ == other.state_; }

 private:
  struct State {
    std::string text;
    int sysErrno;
  };
  std::shared_ptr<const State> state_;
};

template <typename T>
struct Result {
  T value{};
  Error err;
};

}  // namespace util
