#pragma once

// What every kernel of the structural index does once it has sorted the 64 bytes of a
// block into classes (one bit a byte in each mask): tell escaped quotes from the others,
// find the strings, and write the places of structural_index.h. Only included by the
// kernel files, each compiled for its own processor: everything here is local to the file
// that includes it, so no function compiled for one processor is ever taken by another.
// It uses no library template for the same reason.

#include <cstddef>
#include <cstdint>
#if defined(__AVX2__) || defined(__PCLMUL__)
#include <immintrin.h>
#endif

#include "json/structural_index.h"

namespace json::detail {
namespace {

// One bit a byte of a block, the lowest bit for the first byte.
struct BlockClasses {
  std::uint64_t quote;          // "
  std::uint64_t backslash;      // "\"
  std::uint64_t controlOrHigh;  // below 0x20 or above 0x7F
  std::uint64_t blank;          // space, tab, line feed, carriage return
  std::uint64_t structural;     // { } [ ] : ,
};

constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

#if defined(__AVX2__)
// For each byte value, the places of its set bits (0 to 7) and how many there are.
struct PlacesOfByte {
  unsigned char places[256][8];
  unsigned char counts[256];
};
constexpr PlacesOfByte makePlacesOfByte() {
  PlacesOfByte table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned char count = 0;
    for (unsigned char bit = 0; bit < 8; ++bit) {
      if (bits & (1u << bit)) table.places[bits][count++] = bit;
    }
    table.counts[bits] = count;
  }
  return table;
}
constexpr PlacesOfByte kPlacesOfByte = makePlacesOfByte();
#endif

inline unsigned lowestBit(std::uint64_t bits) {
#if defined(__BMI__)
  // The instruction gives 64 for no bit set.
  return static_cast<unsigned>(__builtin_ia32_tzcnt_u64(bits));
#else
  // Never called with no bit set where the result counts; the top bit keeps the count
  // defined when it does not.
  return static_cast<unsigned>(__builtin_ctzll(bits | (std::uint64_t{1} << 63)));
#endif
}

inline unsigned countBits(std::uint64_t bits) {
#if defined(__POPCNT__) || defined(__aarch64__)
  return static_cast<unsigned>(__builtin_popcountll(bits));
#else
  // Without the instruction the builtin calls a library function: count in the register.
  bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
  bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<unsigned>((bits * 0x0101010101010101ULL) >> 56);
#endif
}

// The number of ones at the top of `bits`, for the run of backslashes that ends a block.
inline unsigned leadingOnes(std::uint64_t bits) {
  std::uint64_t zeros = ~bits;
  return zeros == 0 ? 64 : static_cast<unsigned>(__builtin_clzll(zeros));
}

// Each bit of `bits` becomes the exclusive or of itself and every bit below it: a bit is
// set from an opening quote up to the byte before the closing one.
inline std::uint64_t prefixXor(std::uint64_t bits) {
#if defined(__PCLMUL__)
  // A carry-less multiply by all ones is the same in one instruction.
  const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
#endif
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

// The places of one block, at `offset` of the text; gives the number written. Writes
// sixteen places without looking at how many there are, more only where there are more
// (with AVX2: eight for each byte of the mask, each eight after the last one's places).
inline size_t placesOfBlock(const BlockClasses& c, IndexCarry& carry, std::uint32_t offset, std::uint32_t* out) {
  // A quote is escaped when an odd number of backslashes comes right before it. A run of
  // backslashes that starts on an even bit and ends on an odd one is odd, and so is one
  // from an odd bit to an even one; adding the run's first bit to it carries past its end.
  const std::uint64_t backslash = c.backslash & ~carry.escaped;
  const std::uint64_t starts = backslash & ~(backslash << 1);
  const std::uint64_t endsFromEven = (backslash + (starts & kEvenBits)) & ~backslash;
  const std::uint64_t endsFromOdd = (backslash + (starts & ~kEvenBits)) & ~backslash;
  const std::uint64_t escaped = (endsFromEven & ~kEvenBits) | (endsFromOdd & kEvenBits) | carry.escaped;
  carry.escaped = leadingOnes(backslash) & 1;

  const std::uint64_t quote = c.quote & ~escaped;
  const std::uint64_t inString = prefixXor(quote) ^ carry.inString;
  carry.inString = static_cast<std::uint64_t>(static_cast<std::int64_t>(inString) >> 63);

  const std::uint64_t special = (c.backslash | c.controlOrHigh) & inString & ~quote;
  const std::uint64_t specialStarts = special & ~((special << 1) | carry.special);
  carry.special = special >> 63;
  const std::uint64_t other = ~(c.blank | c.structural | quote | inString);
  const std::uint64_t otherStarts = other & ~((other << 1) | carry.other);
  carry.other = other >> 63;

  std::uint64_t places = (c.structural & ~inString) | quote | specialStarts | otherStarts;
#if defined(__AVX2__)
  // Eight bytes of the mask, eight places each, looked up in a table: no branch on how
  // many there are, which changes from block to block.
  const __m256i base = _mm256_set1_epi32(static_cast<int>(offset));
  std::uint32_t* to = out;
  for (int byte = 0; byte < 8; ++byte) {
    const unsigned bits = static_cast<unsigned>(places >> (8 * byte)) & 0xFF;
    const __m256i within =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPlacesOfByte.places[bits])));
    const __m256i at = _mm256_add_epi32(within, _mm256_add_epi32(base, _mm256_set1_epi32(8 * byte)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), at);
    to += kPlacesOfByte.counts[bits];
  }
  return static_cast<size_t>(to - out);
#else
  const size_t count = countBits(places);
  for (int i = 0; i < 16; ++i) {
    out[i] = offset + lowestBit(places);
    places &= places - 1;
  }
  for (size_t i = 16; i < count; ++i) {
    out[i] = offset + lowestBit(places);
    places &= places - 1;
  }
  return count;
#endif
}

// The loop of a kernel: `Classify::classify` sorts one block of 64 bytes.
template <typename Classify>
inline size_t indexWith(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                        char* copy) {
  size_t count = 0;
  // Carried in a local: the places written could be the carry's memory for all the
  // compiler knows, which would load and store it again for every block.
  IndexCarry carried = carry;
  for (size_t b = 0; b < blocks; ++b) {
    BlockClasses c;
    Classify::classify(text + 64 * b, c);
    if (copy) __builtin_memcpy(copy + 64 * b, text + 64 * b, 64);
    count += placesOfBlock(c, carried, offset + static_cast<std::uint32_t>(64 * b), places + count);
  }
  carry = carried;
  return count;
}

}  // namespace
}  // namespace json::detail
