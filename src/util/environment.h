#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// Environment variables as one value. The program takes the process environment once at
// start-up (main) and hands it on as an argument: to the colours, the locale detection,
// the host's file locations and the plug-in context, and to the command object, which
// gives it to the token source, the transport and the endpoint lookup. Nothing below main
// reads the process environment itself. Tests build their own.
class Environment {
 public:
  Environment() = default;
  // Every variable of the process as it is now.
  static Environment fromProcess();

  Environment& set(std::string name, std::string value);
  // The value, or nullopt when the variable is not set (set and empty gives "").
  std::optional<std::string> find(std::string_view name) const;
  // The value, or "" when unset.
  std::string get(std::string_view name) const;
  // Every variable, for a child process's environment.
  std::map<std::string, std::string> variables() const;
  // The first of the two that is set and not empty, or "".
  std::string firstSet(std::string_view name, std::string_view otherName) const;

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace util
