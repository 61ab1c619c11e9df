// The structural index with AVX2: thirty-two bytes an operation, two loads a block. This
// file alone is compiled for processors that have AVX2 (and BMI1, POPCNT and the carry-less
// multiply, which came with it); it is only called once the processor is known to have them.
#include <immintrin.h>

#include "json/structural_index_blocks.h"

namespace json::detail {
namespace {

// The top bits of the 32 bytes, as the low half of a word.
std::uint64_t maskOf(__m256i bytes) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)));
}

// The bytes of any class of `bits`, as the low half of a word.
std::uint64_t anyOf(__m256i classes, char bits) {
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(bits)), _mm256_setzero_si256());
  return static_cast<std::uint64_t>(~static_cast<std::uint32_t>(_mm256_movemask_epi8(none)));
}

// Each byte is looked up by its low and its high half in two tables of sixteen; the bits
// both give it are its classes. A class takes one bit for each run of bytes that share a
// high half, so no pair of halves meets by chance:
constexpr char kQuoteBit = 0x01;         // "  (2 2)
constexpr char kBackslashBit = 0x02;     // backslash (5 C)
constexpr char kSpaceBit = 0x04;         // space (2 0)
constexpr char kControlBlankBit = 0x08;  // tab, line feed, carriage return (0 9, 0 A, 0 D)
constexpr char kCommaBit = 0x10;         // ,  (2 C)
constexpr char kColonBit = 0x20;         // :  (3 A)
constexpr char kBracketBit = 0x40;       // [ ] { }  (5 B, 5 D, 7 B, 7 D)

struct Avx2 {
  static void classify(const char* block, BlockClasses& c) {
    // By the low half, 0 to F.
    const __m128i low =
        _mm_setr_epi8(kSpaceBit, 0, kQuoteBit, 0, 0, 0, 0, 0, 0, kControlBlankBit, kControlBlankBit | kColonBit,
                      kBracketBit, kBackslashBit | kCommaBit, kControlBlankBit | kBracketBit, 0, 0);
    // By the high half, 0 to F.
    const __m128i high = _mm_setr_epi8(kControlBlankBit, 0, kQuoteBit | kSpaceBit | kCommaBit, kColonBit, 0,
                                       kBackslashBit | kBracketBit, 0, kBracketBit, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i lowTable = _mm256_broadcastsi128_si256(low);
    const __m256i highTable = _mm256_broadcastsi128_si256(high);
    const __m256i halves = _mm256_set1_epi8(0x0F);
    std::uint64_t quote = 0, backslash = 0, controlOrHigh = 0, blank = 0, structural = 0;
    for (int i = 0; i < 2; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
      const __m256i classes =
          _mm256_and_si256(_mm256_shuffle_epi8(lowTable, _mm256_and_si256(v, halves)),
                           _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(v, 4), halves)));
      const int shift = 32 * i;
      // A class of one bit is shifted to the top bit of its byte (a shift of the 16-bit
      // halves of the register moves the bit of each byte to its own top bit).
      quote |= maskOf(_mm256_slli_epi16(classes, 7)) << shift;
      backslash |= maskOf(_mm256_slli_epi16(classes, 6)) << shift;
      // Compared as signed bytes, those above 0x7F are below zero.
      controlOrHigh |= maskOf(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v)) << shift;
      blank |= anyOf(classes, kSpaceBit | kControlBlankBit) << shift;
      structural |= anyOf(classes, kCommaBit | kColonBit | kBracketBit) << shift;
    }
    c.quote = quote;
    c.backslash = backslash;
    c.controlOrHigh = controlOrHigh;
    c.blank = blank;
    c.structural = structural;
  }
};

}  // namespace

size_t indexBlocksAvx2(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy) {
  return indexWith<Avx2>(text, blocks, offset, carry, places, copy);
}

}  // namespace json::detail
