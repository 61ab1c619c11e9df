#pragma once

// Loads of a word from any address, for code that reads texts a word at a time: the
// compiler makes each one load instruction.

#include <cstdint>
#include <cstring>

namespace util {

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint32_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace util
