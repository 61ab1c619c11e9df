// The structural index with NEON, which every 64-bit ARM processor has: sixteen bytes a
// comparison, four loads a block. NEON has no instruction that gathers the top bit of each
// byte; each byte keeps one bit of its own place instead, and three pairwise additions
// gather them.
#include <arm_neon.h>

#include "json/structural_index_blocks.h"

namespace json::detail {
namespace {

std::uint64_t maskOf(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t ab = vpaddq_u8(vandq_u8(a, weights), vandq_u8(b, weights));
  uint8x16_t cd = vpaddq_u8(vandq_u8(c, weights), vandq_u8(d, weights));
  uint8x16_t all = vpaddq_u8(ab, cd);
  all = vpaddq_u8(all, all);
  return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
}

struct Neon {
  static void classify(const char* block, BlockClasses& c) {
    uint8x16_t quote[4], backslash[4], controlOrHigh[4], blank[4], structural[4];
    for (int i = 0; i < 4; ++i) {
      const uint8x16_t v = vld1q_u8(reinterpret_cast<const std::uint8_t*>(block + 16 * i));
      quote[i] = vceqq_u8(v, vdupq_n_u8('"'));
      backslash[i] = vceqq_u8(v, vdupq_n_u8('\\'));
      controlOrHigh[i] = vorrq_u8(vcltq_u8(v, vdupq_n_u8(0x20)), vcgeq_u8(v, vdupq_n_u8(0x80)));
      blank[i] = vorrq_u8(vorrq_u8(vceqq_u8(v, vdupq_n_u8(' ')), vceqq_u8(v, vdupq_n_u8('\t'))),
                          vorrq_u8(vceqq_u8(v, vdupq_n_u8('\n')), vceqq_u8(v, vdupq_n_u8('\r'))));
      // With the 0x20 bit set, brackets become braces: two comparisons find all four.
      const uint8x16_t folded = vorrq_u8(v, vdupq_n_u8(0x20));
      structural[i] = vorrq_u8(vorrq_u8(vceqq_u8(folded, vdupq_n_u8('{')), vceqq_u8(folded, vdupq_n_u8('}'))),
                               vorrq_u8(vceqq_u8(v, vdupq_n_u8(':')), vceqq_u8(v, vdupq_n_u8(','))));
    }
    c.quote = maskOf(quote[0], quote[1], quote[2], quote[3]);
    c.backslash = maskOf(backslash[0], backslash[1], backslash[2], backslash[3]);
    c.controlOrHigh = maskOf(controlOrHigh[0], controlOrHigh[1], controlOrHigh[2], controlOrHigh[3]);
    c.blank = maskOf(blank[0], blank[1], blank[2], blank[3]);
    c.structural = maskOf(structural[0], structural[1], structural[2], structural[3]);
  }
};

}  // namespace

size_t indexBlocksNeon(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy) {
  return indexWith<Neon>(text, blocks, offset, carry, places, copy);
}

}  // namespace json::detail
