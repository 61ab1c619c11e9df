/*
 * Holds variables in a sorted map that is filled from the process or by hand, and answers lookups
 * from that copy alone.
 */
#include "util/environment.h"

#include <utility>

#include "platform/startup.h"

namespace util {
Environment Environment::fromProcess() {
  Environment environment;
  for (auto& [name, value] : platform::processEnvironment()) {
    // The first definition of a name is the one getenv finds.
    environment.vars_.emplace(std::move(name), std::move(value));
  }
  return environment;
}

Environment& Environment::set(std::string name, std::string value) {
  // Unlike the emplace in fromProcess, this replaces an existing value.
  vars_[std::move(name)] = std::move(value);
  return *this;
}

std::optional<std::string> Environment::find(std::string_view name) const {
  // The map's transparent comparator lets a string_view be looked up without building a string.
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, std::string> Environment::variables() const { return {vars_.begin(), vars_.end()}; }

std::string Environment::get(std::string_view name) const { return find(name).value_or(""); }

std::string Environment::firstSet(std::string_view name, std::string_view otherName) const {
  std::string value = get(name);
  // An empty first value counts as unset here, although find tells the two apart.
  return value.empty() ? get(otherName) : value;
}

}  // namespace util
