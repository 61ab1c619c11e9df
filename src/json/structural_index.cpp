/*
 * Chooses among the index kernels at run time and supplies the plain one, which looks each byte up
 * in a table of 256 entries. A kernel sorts each block into class masks, and indexWith turns those
 * masks into places while passing the carry along. The kernel taken from availableIndexKernels or
 * bestIndexKernel goes to indexBlocks, which dispatches on it. A text indexed in pieces needs its
 * pieces in order, with the same carry and a growing offset.
 */
#include "json/structural_index.h"

#include <array>

#include "json/structural_index_blocks.h"

namespace json::detail {

// The kernels of the other files, built where the processor family has them.
#if defined(CIRRANE_INDEX_X86)
size_t indexBlocksSse2(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy);
#endif
#if defined(CIRRANE_INDEX_AVX2)
size_t indexBlocksAvx2(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy);
#endif
#if defined(CIRRANE_INDEX_NEON)
size_t indexBlocksNeon(const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry, std::uint32_t* places,
                       char* copy);
#endif

namespace {

// Flags that can combine: a tab is 4 | 8 = 12 and sets its bit in two masks. A byte with no flag,
// such as a digit, counts as an "other" byte outside strings.
enum Class : unsigned char {
  kQuote = 1,
  kBackslash = 2,
  kControlOrHigh = 4,
  kBlank = 8,
  kStructural = 16,
};

constexpr std::array<unsigned char, 256> makeClasses() {
  std::array<unsigned char, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c < 0x20 || c >= 0x80) classes[c] |= kControlOrHigh;
  }
  classes['"'] |= kQuote;
  classes['\\'] |= kBackslash;
  for (unsigned char c : {' ', '\t', '\n', '\r'}) classes[c] |= kBlank;
  for (unsigned char c : {'{', '}', '[', ']', ':', ','}) classes[c] |= kStructural;
  return classes;
}

constexpr std::array<unsigned char, 256> kClasses = makeClasses();

// The reference: one byte at a time.
struct Plain {
  static void classify(const char* block, BlockClasses& c) {
    c = {};
    for (unsigned i = 0; i < 64; ++i) {
      // Plain char may be signed: without the cast a byte such as 0xE9 would give an index far
      // outside the table.
      const unsigned bits = kClasses[static_cast<unsigned char>(block[i])];
      // Widened to 64 bits before the shift, since i reaches 63. A quote at byte 3 adds 1 << 3 =
      // 8.
      c.quote |= std::uint64_t{(bits & kQuote) != 0} << i;
      c.backslash |= std::uint64_t{(bits & kBackslash) != 0} << i;
      c.controlOrHigh |= std::uint64_t{(bits & kControlOrHigh) != 0} << i;
      c.blank |= std::uint64_t{(bits & kBlank) != 0} << i;
      c.structural |= std::uint64_t{(bits & kStructural) != 0} << i;
    }
  }
};

#if defined(CIRRANE_INDEX_AVX2)
// The AVX2 kernel is compiled to use all four features, so a processor lacking one could stop on
// an illegal instruction.
bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("pclmul");
}
#endif

}  // namespace

std::vector<IndexKernel> availableIndexKernels() {
  std::vector<IndexKernel> kernels = {IndexKernel::Scalar};
#if defined(CIRRANE_INDEX_X86)
  kernels.push_back(IndexKernel::Sse2);
#endif
#if defined(CIRRANE_INDEX_AVX2)
  if (hasAvx2()) kernels.push_back(IndexKernel::Avx2);
#endif
#if defined(CIRRANE_INDEX_NEON)
  kernels.push_back(IndexKernel::Neon);
#endif
  return kernels;
}

IndexKernel bestIndexKernel() {
  // Relies on the order of the pushes above: the last kernel added wins, so a new one must be
  // placed by speed.
  static const IndexKernel best = availableIndexKernels().back();
  return best;
}

size_t indexBlocks(IndexKernel kernel, const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry,
                   std::uint32_t* places, char* copy) {
  switch (kernel) {
#if defined(CIRRANE_INDEX_X86)
    case IndexKernel::Sse2:
      return indexBlocksSse2(text, blocks, offset, carry, places, copy);
#endif
#if defined(CIRRANE_INDEX_AVX2)
    case IndexKernel::Avx2:
      return indexBlocksAvx2(text, blocks, offset, carry, places, copy);
#endif
#if defined(CIRRANE_INDEX_NEON)
    case IndexKernel::Neon:
      return indexBlocksNeon(text, blocks, offset, carry, places, copy);
#endif
    // Scalar lands here, and so does a kernel this build does not have.
    default:
      return indexWith<Plain>(text, blocks, offset, carry, places, copy);
  }
}

// Starts outside any string and drops the final carry, so a caller that goes on with more text
// needs the other overload.
size_t indexBlocks(IndexKernel kernel, const char* text, size_t blocks, std::uint32_t* places) {
  IndexCarry carry;
  return indexBlocks(kernel, text, blocks, 0, carry, places, nullptr);
}

}  // namespace json::detail
