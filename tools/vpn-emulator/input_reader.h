#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource_kind.h"

namespace emulator {

// The first thing wrong with a request body. Later findings are dropped: one clear
// message serves a user better than a list.
class InputProblem {
 public:
  void report(std::string message) {
    if (message_.empty()) message_ = std::move(message);
  }
  bool any() const { return !message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Reads the members of one JSON object of a request, checking type and form. A getter
// gives nothing when the member is absent or wrong; in the latter case it reports to
// the shared InputProblem, so callers read every member first and look once at the end.
class InputReader {
 public:
  InputReader(const Json& object, std::string prefix, InputProblem& problem);

  void allowOnly(std::initializer_list<std::string_view> allowed, std::string_view owner);
  // Members the service assigns itself, such as ids: refused when given a value.
  void refuseAssigned(std::string_view key);

  bool has(std::string_view key) const;
  std::optional<std::string> text(std::string_view key);
  // A text that may be empty and has at most `limit` bytes.
  std::optional<std::string> freeText(std::string_view key, size_t limit);
  // A text that must not be empty, has at most `limit` bytes and no control characters.
  // Its messages never repeat the value, so secrets can be read with it.
  std::optional<std::string> label(std::string_view key, size_t limit);
  std::optional<std::string> choice(std::string_view key, std::initializer_list<std::string_view> choices);
  // Numbers come as JSON numbers or as texts typed by the user.
  std::optional<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max);
  std::optional<std::string> address(std::string_view key);
  std::optional<std::vector<std::string>> subnets(std::string_view key);
  std::optional<InputReader> object(std::string_view key);

  std::string nameOf(std::string_view key) const { return prefix_ + std::string(key); }
  InputProblem& problem() { return *problem_; }

 private:
  const Json* member(std::string_view key) const;
  void reportInvalid(std::string_view key, const std::string& detail);

  const Json* object_;
  std::string prefix_;
  InputProblem* problem_;
};

}  // namespace emulator
