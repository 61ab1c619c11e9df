// The structural index with SSE2, which every x86-64 processor has: sixteen bytes a
// comparison, four loads a block.
#include <emmintrin.h>

#include "json/structural_index_blocks.h"

namespace json::detail {
namespace {

// Joins four 16-bit masks into one word, the first register lowest, so the arguments must come in
// load order. A match in byte 3 of c becomes bit 32 + 3 = 35. Each part is widened before its
// shift, because shifts by 32 and 48 do not fit a 32-bit integer.
std::uint64_t maskOf(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32) |
         (static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48);
}

struct Sse2 {
  static void classify(const char* block, BlockClasses& c) {
    __m128i quote[4], backslash[4], controlOrHigh[4], blank[4], structural[4];
    for (int i = 0; i < 4; ++i) {
      // The unaligned load lets the text start at any address.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
      quote[i] = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
      backslash[i] = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
      // Compared as signed bytes, those above 0x7F are below zero.
      controlOrHigh[i] = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
      // Tab, line feed and carriage return are also below 0x20, so they set both masks; the
      // control bit only matters inside a string.
      blank[i] =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      // With the 0x20 bit set, brackets become braces: two comparisons find all four.
      const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
      // '[' is 0x5B and becomes 0x7B, '{'. Colon and comma are compared with the unfolded bytes:
      // folded, the control byte 0x1A would pass for ':' (0x3A) and 0x0C for ',' (0x2C).
      structural[i] = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
    }
    c.quote = maskOf(quote[0], quote[1], quote[2], quote[3]);
    c.backslash = maskOf(backslash[0], backslash[1], backslash[2], backslash[3]);
    c.controlOrHigh = maskOf(controlOrHigh[0], controlOrHigh[1], controlOrHigh[2], controlOrHigh[3]);
    c.blank = maskOf(blank[0], blank[1], blank[2], blank[3]);
    c.structural = maskOf(structural[0], structural[1], structural[2], structural[3]);
  }
};

}  // namespace

// Sse2 is local to this file; this function is what the dispatcher links to, so its signature must
// match the declaration there.
size_t indexBlocksSse2(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy) {
  return indexWith<Sse2>(text, blocks, offset, carry, places, copy);
}

}  // namespace json::detail
