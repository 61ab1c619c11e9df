#pragma once

// The fast way through the listed objects of a listing, for ListingStream: it reads them
// from the structural index of the text (structural_index.h) and tells the reader what
// the grammar of parser.h would tell it, but only for what it is sure of. At the first
// thing it is not sure of (anything the grammar might refuse, a number it does not read,
// an object longer than its window) it stops before that object, and the grammar reads
// on from there, from the same bytes: every error and every call stays the grammar's.
// Not meant for use outside src/json.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/listing.h"
#include "json/structural_index.h"

namespace json::detail {

class ListingWalker {
 public:
  explicit ListingWalker(ListingReader& reader, IndexKernel kernel = bestIndexKernel());
  ~ListingWalker();
  ListingWalker(const ListingWalker&) = delete;
  ListingWalker& operator=(const ListingWalker&) = delete;

  // Another text is read from now on: what was indexed of the last one is forgotten.
  void forget();

  // Reads the listed objects that follow one another from `from`, where one starts with
  // its brace, at `depth` of the document (the depth the grammar's element reader is
  // given), up to `to` at most; gives the end of the last one read: `from` when none was.
  // Each is told to the reader as the grammar would (slotOf, a question, may be asked
  // less often). An object it stops in may have been begun: its beginElement() comes
  // again when the grammar reads it.
  const char* read(const char* from, const char* to, int depth);
  // Whether the last read() that read nothing stopped because the object at `from` runs
  // past `to`, so that it can only be read once more has arrived.
  bool waits() const { return stuckWaits_; }

 private:
  struct Name {
    std::uint64_t words[3];
    std::uint64_t tag;  // the length and the slot it lies within; all ones when unused
    int slot;
  };

  void window(const char* from, const char* to);
  bool positioned(const char* from, const char* to);
  bool element(int depth);
  bool members(int depth, int within, bool take);
  bool memberValue(int slot, int within, int depth);
  bool skipValue(int depth);
  bool scalar();
  // `used`: how much of a text that needs decoding the reader takes (ListingReader::textUsed).
  bool specialString(std::string_view* out, size_t used = std::string_view::npos);
  size_t plainUtf8String() const;
  int slotOf(std::uint32_t at, std::uint32_t length, int within);
  int hashedSlot(std::uint32_t at, std::uint32_t length, int within);
  // The slot of a name not found at the first try: searched further, else asked for.
  __attribute__((noinline)) int searchSlot(size_t i, const std::array<std::uint64_t, 3>& words, std::uint64_t tag,
                                           std::string_view key, int within);
  bool opens(int slot);
  bool fail(std::uint32_t at) {
    failAt_ = at;
    return false;
  }
  std::string_view original(std::uint32_t from, std::uint32_t to) const {
    return std::string_view(base_ + from, to - from);
  }

  ListingReader& reader_;
  const IndexKernel kernel_;

  // The window: a copy of the text from the start of an object on, padded with zero
  // bytes (which no place of the grammar accepts), and its index, which ends with places
  // at the first byte past the copy.
  std::unique_ptr<char[]> text_;
  std::unique_ptr<std::uint32_t[]> places_;
  const char* base_ = nullptr;  // where the copy starts in the text read
  const char* end_ = nullptr;   // the end of the text read
  std::uint32_t length_ = 0;    // of the copy
  size_t cursor_ = 0;           // the next place to read
  std::uint32_t failAt_ = 0;    // where the last walk stopped
  std::uint32_t valueEnd_ = 0;  // the end of the last value that is no string
  std::uint32_t longest_ = 0;   // of the objects read so far

  const char* stuck_ = nullptr;  // where the last read() stopped, and why
  bool stuckWaits_ = false;

  // The member names of a listed object in the order the last one had them, the n-th name
  // of an object expected where the last object had its n-th: the bytes of the name and
  // its closing quote (names of up to 23 bytes) under a mask, its `within` and its slot.
  // A name found where it was expected costs one compare of three words.
  struct Expected {
    std::uint64_t words[3];
    std::uint64_t masks[3];
    int within;
    int slot;
  };
  static constexpr size_t kExpected = 64;
  static constexpr int kNoName = -2;  // the `within` of an entry that matches no name
  std::array<Expected, kExpected> expected_{};
  size_t nth_ = 0;  // the number of names met in the listed object being read
  // The slot of a name that is not the one expected in its place, expected there from now on.
  __attribute__((noinline)) int unexpectedName(Expected& expected, const std::array<std::uint64_t, 3>& words,
                                               std::uint32_t at, std::uint32_t length, int within);

  // The slots of the member names met, found again by their bytes.
  std::array<Name, 256> names_{};
  size_t namesUsed_ = 0;
  std::vector<signed char> opens_;  // by slot: unknown (-1), no (0), yes (1)

  // The plain texts of taken members not told yet: each is told to the reader just before
  // the next call of it that is no documentText(), so their order stays the grammar's.
  struct Pending {
    int slot;
    std::uint32_t from;
    std::uint32_t to;
  };
  static constexpr size_t kPending = 64;
  __attribute__((noinline)) void tell();
  std::array<Pending, kPending + 1> pending_{};  // one more for a member that is not taken
  size_t pendingCount_ = 0;

  class Strings;
  std::unique_ptr<Strings> strings_;  // the grammar's own string reader
  std::string scratch_;               // a decoded string
};

}  // namespace json::detail
