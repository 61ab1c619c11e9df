// The structural index with AVX2: thirty-two bytes a comparison, two loads a block. This
// file alone is compiled for processors that have AVX2 (and BMI1 and POPCNT, which came
// with it); it is only called once the processor is known to have them.
#include <immintrin.h>

#include "json/structural_index_blocks.h"

namespace json::detail {
namespace {

std::uint64_t maskOf(__m256i low, __m256i high) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32);
}

struct Avx2 {
  static void classify(const char* block, BlockClasses& c) {
    __m256i quote[2], backslash[2], controlOrHigh[2], blank[2], structural[2];
    for (int i = 0; i < 2; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
      quote[i] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'));
      backslash[i] = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'));
      // Compared as signed bytes, those above 0x7F are below zero.
      controlOrHigh[i] = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v);
      blank[i] = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
      // With the 0x20 bit set, brackets become braces: two comparisons find all four.
      const __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
      structural[i] = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{')),
                          _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}'))),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(':')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(','))));
    }
    c.quote = maskOf(quote[0], quote[1]);
    c.backslash = maskOf(backslash[0], backslash[1]);
    c.controlOrHigh = maskOf(controlOrHigh[0], controlOrHigh[1]);
    c.blank = maskOf(blank[0], blank[1]);
    c.structural = maskOf(structural[0], structural[1]);
  }
};

}  // namespace

size_t indexBlocksAvx2(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy) {
  return indexWith<Avx2>(text, blocks, offset, carry, places, copy);
}

}  // namespace json::detail
