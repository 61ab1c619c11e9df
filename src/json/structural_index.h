#pragma once

// The structural index of a JSON text: the places of the bytes a reader has to look at,
// found 64 bytes at a time in vector registers instead of byte by byte. Not meant for use
// outside src/json.
//
// A place is listed for
//   - every quote that opens or closes a string (not one escaped by a backslash),
//   - every brace, bracket, colon and comma outside strings,
//   - the first byte of every run of other bytes outside strings (the start of a number
//     or a literal, or a byte that has no business there),
//   - inside a string, the first byte of every run of backslashes, control characters and
//     bytes above 0x7F: a string whose opening quote is not followed by its closing quote
//     in the index holds an escape or a byte to check, and only such a string has to be
//     read byte by byte.
// So between two listed places there are only blanks or the plain bytes of a string (or
// the rest of a run that starts at the first place), and a reader that checks the bytes at
// the listed places and the runs that start there checks the whole text.
//
// The text is indexed from a place outside any string (the carry between blocks starts
// empty), in blocks of 64 bytes that must all be readable: the caller pads the text.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace json::detail {

// The ways of building the index, all with the same result: the plain one works
// everywhere and is the reference for the others.
enum class IndexKernel { Scalar, Sse2, Avx2, Neon };

// The kernels this build has and this processor runs, the plain one first.
std::vector<IndexKernel> availableIndexKernels();
// The fastest of them; chosen once.
IndexKernel bestIndexKernel();

// What one block hands on to the next: whether its first byte is escaped, whether it
// starts inside a string (all ones), and whether the byte before it ended a run of other
// bytes outside strings, or of bytes to check inside one. Empty at the start of a text.
struct IndexCarry {
  std::uint64_t escaped = 0;
  std::uint64_t inString = 0;
  std::uint64_t other = 0;
  std::uint64_t special = 0;
};

// Indexes `blocks` blocks of 64 bytes of `text`, which lies at `offset` of the whole text
// indexed, writing the places (offsets from the start of the whole text) to `places` in
// increasing order, and gives their count. `places` has room for 64 * blocks + 16
// entries: the kernels write up to sixteen entries past the last place, and what lies
// past the count is of no meaning. When `copy` is given, the blocks are copied there as
// they are read.
size_t indexBlocks(IndexKernel kernel, const char* text, size_t blocks, std::uint32_t offset, IndexCarry& carry,
                   std::uint32_t* places, char* copy);
// The same for a whole text of `blocks` blocks.
size_t indexBlocks(IndexKernel kernel, const char* text, size_t blocks, std::uint32_t* places);

}  // namespace json::detail
