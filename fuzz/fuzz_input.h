#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The raw input as text.
inline std::string_view asText(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// The input cut at every NUL byte, the way a command line arrives as separate C strings.
inline std::vector<std::string> splitAtNul(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t nul = text.find('\0', start);
    if (nul == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, nul - start));
    start = nul + 1;
  }
}

// Ends the run with a message the fuzzer records as a crash, for broken properties
// (as opposed to sanitizer reports, which end it by themselves).
[[noreturn]] inline void propertyFailed(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) propertyFailed(what, detail);
}

}  // namespace fuzzing
