#pragma once

// For code that reads texts a word at a time: loads of a word from any address (the
// compiler makes each one load instruction), and tests of the bytes of a word.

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

// The bytes of a word that are no decimal digit, as their top bits. No byte carries into
// the next: each sum stays below 0x100.
inline std::uint64_t nonDigits(std::uint64_t w) {
  constexpr std::uint64_t kTop = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t low = w & ~kTop;
  const std::uint64_t aboveNine = (low + kOnes * 0x46) & kTop;
  const std::uint64_t fromZero = (low + kOnes * 0x50) & kTop;
  return (w & kTop) | aboveNine | (~fromZero & kTop);
}

}  // namespace util
