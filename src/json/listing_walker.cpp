#include "json/listing_walker.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "json/parser.h"
#include "util/strings.h"
#include "util/words.h"

namespace json::detail {
namespace {

// A window holds a few dozen listed objects of the usual size: a new one is made for
// every few dozen, and its copy and its index stay in the processor's nearest caches.
constexpr std::uint32_t kWindow = 16384;
// Zero bytes after the copy: the rest of its last block, the next block (indexed too) and
// the widest load of a member name.
constexpr std::uint32_t kPadding = 192;
// A text of the window ends within the copy, which is followed by at least this many zeros.
static_assert(kPadding - 64 >= ListingReader::kReadablePast);
// Places at the end of the copy after the last one found: a walk reads at most two
// places past the last it has checked.
constexpr size_t kEndPlaces = 4;

// The bytes that may follow a number or a literal: a blank or what ends a value.
constexpr std::array<bool, 256> makeValueEnds() {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', ',', '}', ']'}) ends[c] = true;
  return ends;
}
constexpr std::array<bool, 256> kValueEnds = makeValueEnds();

// The bytes of a member name of up to 24 bytes, in three words: the masks by length.
constexpr std::array<std::array<std::uint64_t, 3>, 25> makeNameMasks() {
  std::array<std::array<std::uint64_t, 3>, 25> masks{};
  for (unsigned length = 0; length <= 24; ++length) {
    for (unsigned word = 0; word < 3; ++word) {
      unsigned bytes = length > 8 * word ? std::min(8u, length - 8 * word) : 0;
      masks[length][word] = bytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    }
  }
  return masks;
}
constexpr std::array<std::array<std::uint64_t, 3>, 25> kNameMasks = makeNameMasks();

using util::load32;
using util::load64;
using util::nonDigits;

// The number of decimal digits at `p`, up to 16.
std::uint32_t digitsAt(const char* p) {
  const std::uint64_t first = nonDigits(load64(p));
  const std::uint64_t second = nonDigits(load64(p + 8)) | (std::uint64_t{1} << 63);
  return first ? static_cast<std::uint32_t>(std::countr_zero(first)) / 8
               : 8 + static_cast<std::uint32_t>(std::countr_zero(second)) / 8;
}

}  // namespace

// The grammar's string reader, for the strings that hold an escape or a byte to check.
class ListingWalker::Strings : public Parser<Value> {
 public:
  Strings() : Parser(std::string_view()) {}

  // Reads the string whose quote is at `from`; gives its end, or null when the grammar
  // refuses it or `to` comes first.
  const char* read(const char* from, const char* to, std::string_view& out, std::string& scratch, size_t used) {
    p_ = from;
    end_ = to;
    return parseString(out, scratch, [used] { return used; }) ? p_ : nullptr;
  }
  const char* check(const char* from, const char* to) {
    p_ = from;
    end_ = to;
    Discard nowhere;
    return parseString(nowhere) ? p_ : nullptr;
  }
  // Whether the last refused string was only cut short.
  bool ranOut() const { return p_ == end_; }
};

ListingWalker::ListingWalker(ListingReader& reader, IndexKernel kernel)
    : reader_(reader),
      kernel_(kernel),
      text_(new char[kWindow + kPadding]),
      places_(new std::uint32_t[kWindow + 128 + kEndPlaces]),
      strings_(std::make_unique<Strings>()) {
  for (Name& name : names_) name.tag = ~std::uint64_t{0};
  for (Expected& expected : expected_) expected.within = kNoName;
}

ListingWalker::~ListingWalker() = default;

void ListingWalker::forget() {
  base_ = nullptr;
  end_ = nullptr;
  stuck_ = nullptr;
}

void ListingWalker::window(const char* from, const char* to) {
  length_ = static_cast<std::uint32_t>(std::min<size_t>(kWindow, static_cast<size_t>(to - from)));
  base_ = from;
  end_ = to;
  // The whole blocks are copied as they are indexed; the rest, padded, is indexed from
  // the copy, with the block after it.
  const std::uint32_t whole = length_ / 64 * 64;
  IndexCarry carry;
  size_t count = indexBlocks(kernel_, from, whole / 64, 0, carry, places_.get(), text_.get());
  std::memcpy(text_.get() + whole, from + whole, length_ - whole);
  std::memset(text_.get() + length_, 0, whole + kPadding - length_);
  count += indexBlocks(kernel_, text_.get() + whole, 1, whole, carry, places_.get() + count, nullptr);
  for (size_t i = 0; i < kEndPlaces; ++i) places_[count + i] = length_;
  cursor_ = 0;
}

bool ListingWalker::positioned(const char* from, const char* to) {
  if (base_ == nullptr || to != end_ || from < base_ || from >= base_ + length_) return false;
  const auto at = static_cast<std::uint32_t>(from - base_);
  // The places past the copy stop the search.
  while (places_[cursor_] < at) ++cursor_;
  return places_[cursor_] == at;
}

const char* ListingWalker::read(const char* from, const char* to, int depth) {
  if constexpr (std::endian::native != std::endian::little) {
    // The loads of names and digits count bytes from the low end of a word.
    stuckWaits_ = false;
    return from;
  }
  if (from == stuck_) return from;
  if (!positioned(from, to)) window(from, to);
  const char* done = from;
  while (true) {
    size_t start = cursor_;
    std::uint32_t at = places_[start];
    // An object that might not fit into what is left of the window starts a new one.
    if (base_ + length_ != to && at != 0 && length_ - at < longest_ + 64) {
      window(base_ + at, to);
      start = 0;
      at = 0;
    }
    if (element(depth)) {
      const std::uint32_t end = places_[cursor_ - 1] + 1;
      longest_ = std::max(longest_, end - at);
      done = base_ + end;
      if (text_[places_[cursor_]] == ',' && text_[places_[cursor_ + 1]] == '{') {
        ++cursor_;
        continue;
      }
      return done;
    }
    cursor_ = start;
    const bool ranOut = failAt_ >= length_;
    if (ranOut && base_ + length_ != to && at != 0) {
      window(base_ + at, to);
      continue;
    }
    stuck_ = base_ + at;
    stuckWaits_ = ranOut && base_ + length_ == to;
    return done;
  }
}

bool ListingWalker::element(int depth) {
  reader_.beginElement();
  nth_ = 0;
  ++cursor_;
  pendingCount_ = 0;
  if (!members(depth + 1, ListingReader::kSkip, true)) return false;
  tell();
  reader_.endElement();
  return true;
}

// The members of an object whose brace has been read, up to its closing brace.
bool ListingWalker::members(int depth, int within, bool take) {
  const char* text = text_.get();
  if (text[places_[cursor_]] == '}') {
    ++cursor_;
    return true;
  }
  while (true) {
    const std::uint32_t open = places_[cursor_];
    if (text[open] != '"') return fail(open);
    const std::uint32_t close = places_[cursor_ + 1];
    int slot = ListingReader::kSkip;
    if (text[close] == '"') {
      cursor_ += 2;
      if (take) slot = slotOf(open + 1, close - open - 1, within);
    } else {
      std::string_view key;
      if (!specialString(&key)) return false;
      if (take) slot = reader_.slotOf(key, within);
    }
    const std::uint32_t colon = places_[cursor_];
    if (text[colon] != ':') return fail(colon);
    ++cursor_;
    if (!memberValue(slot, within, depth)) return false;
    const std::uint32_t after = places_[cursor_];
    ++cursor_;
    if (text[after] == '}') return true;
    if (text[after] != ',') return fail(after);
  }
}

// The value of a member of an object at `depth`, told to the reader when `slot` takes it.
bool ListingWalker::memberValue(int slot, int within, int depth) {
  const char* text = text_.get();
  const std::uint32_t at = places_[cursor_];
  if (text[at] == '"') {
    const std::uint32_t close = places_[cursor_ + 1];
    if (text[close] == '"') {
      cursor_ += 2;
      // Kept to be told with the next call of the reader, whether it is taken or not: the
      // place after the last taken text is written over by the next.
      pending_[pendingCount_] = {slot, at + 1, close};
      pendingCount_ += slot != ListingReader::kSkip ? 1 : 0;
      if (pendingCount_ == kPending) tell();
      return true;
    }
    // A string whose only bytes to check are letters outside ASCII, all valid, is its own
    // text, as a plain string is: told from the copy without the grammar's decoding.
    const size_t next = plainUtf8String();
    if (next != 0) {
      cursor_ = next;
      pending_[pendingCount_] = {slot, at + 1, places_[next - 1]};
      pendingCount_ += slot != ListingReader::kSkip ? 1 : 0;
      if (pendingCount_ == kPending) tell();
      return true;
    }
    if (slot == ListingReader::kSkip) return specialString(nullptr);
    std::string_view value;
    if (!specialString(&value, reader_.textUsed(slot))) return false;
    tell();
    if (value.data() == scratch_.data()) {
      reader_.decodedText(slot, scratch_);
    } else {
      reader_.documentText(slot, value);
    }
    return true;
  }
  if (slot == ListingReader::kSkip) return skipValue(depth);
  if (text[at] == '{' && within == ListingReader::kSkip && opens(slot)) {
    tell();
    reader_.beginObject(slot);
    ++cursor_;
    return members(depth + 1, slot, true);
  }
  if (!skipValue(depth)) return false;
  tell();
  reader_.paddedValue(slot, std::string_view(text + at, valueEnd_ - at));
  return true;
}

// Checks a value inside an object or a list at `depth`; valueEnd_ is then its end.
bool ListingWalker::skipValue(int depth) {
  const char* text = text_.get();
  const std::uint32_t at = places_[cursor_];
  switch (text[at]) {
    case '"':
      if (text[places_[cursor_ + 1]] == '"') {
        cursor_ += 2;
      } else if (!specialString(nullptr)) {
        return false;
      }
      valueEnd_ = places_[cursor_ - 1] + 1;
      return true;
    case '{':
      // The grammar tells how deep is too deep.
      if (depth + 1 > kMaxDepth) return fail(at);
      ++cursor_;
      if (!members(depth + 1, ListingReader::kSkip, false)) return false;
      valueEnd_ = places_[cursor_ - 1] + 1;
      return true;
    case '[': {
      if (depth + 1 > kMaxDepth) return fail(at);
      ++cursor_;
      if (text[places_[cursor_]] != ']') {
        while (true) {
          if (!skipValue(depth + 1)) return false;
          const std::uint32_t after = places_[cursor_];
          if (text[after] == ']') break;
          if (text[after] != ',') return fail(after);
          ++cursor_;
        }
      }
      ++cursor_;
      valueEnd_ = places_[cursor_ - 1] + 1;
      return true;
    }
    default:
      return scalar();
  }
}

// A number or a literal. Only whole numbers of up to 15 digits are read here: the grammar
// reads the others (a fraction, an exponent, a number out of range).
bool ListingWalker::scalar() {
  const char* text = text_.get();
  const std::uint32_t at = places_[cursor_];
  std::uint32_t end;
  switch (text[at]) {
    case 't':
      if (load32(text + at) != load32("true")) return fail(at + 5);
      end = at + 4;
      break;
    case 'f':
      if (load32(text + at + 1) != load32("alse")) return fail(at + 5);
      end = at + 5;
      break;
    case 'n':
      if (load32(text + at) != load32("null")) return fail(at + 5);
      end = at + 4;
      break;
    default: {
      const std::uint32_t first = at + (text[at] == '-' ? 1 : 0);
      const std::uint32_t digits = digitsAt(text + first);
      if (digits == 0 || digits > 15 || (text[first] == '0' && digits > 1)) return fail(first + digits);
      end = first + digits;
    }
  }
  if (!kValueEnds[static_cast<unsigned char>(text[end])]) return fail(end);
  valueEnd_ = end;
  ++cursor_;
  return true;
}

// Whether the string whose quote is at the cursor holds no escape and no control
// character, and every byte above 0x7F in it begins or continues a valid UTF-8 sequence
// (as the grammar judges one): then the place after its closing quote, else 0. Its text
// is then the bytes between the quotes. Stops at the end of the copy, whose zero bytes
// are control characters.
size_t ListingWalker::plainUtf8String() const {
  const char* text = text_.get();
  for (size_t i = cursor_ + 1;; ++i) {
    const std::uint32_t at = places_[i];
    const auto first = static_cast<unsigned char>(text[at]);
    if (first == '"') return i + 1;
    // Inside a string a place starts a run of backslashes, control characters and bytes
    // above 0x7F: only the last kind is read here.
    if (first < 0x80) return 0;
    const std::string_view rest(text + at, length_ - at);
    size_t k = 0;
    while (k < rest.size() && static_cast<unsigned char>(rest[k]) >= 0x80) {
      bool valid = true;
      util::decodeUtf8(rest, k, &valid);
      if (!valid) return 0;
    }
    // The run goes on with a backslash or a control character, or the copy ends.
    if (k == rest.size() || static_cast<unsigned char>(rest[k]) < 0x20 || rest[k] == '\\') return 0;
  }
}

// A string that holds an escape or a byte to check, or does not end in the window, read
// by the grammar from the text itself, but no further than the window: a string that
// goes on past it costs no more than the window, however long it is. `out` takes its
// text, or it is only checked.
bool ListingWalker::specialString(std::string_view* out, size_t used) {
  const std::uint32_t open = places_[cursor_];
  const char* stop = base_ + length_;
  const char* end =
      out ? strings_->read(base_ + open, stop, *out, scratch_, used) : strings_->check(base_ + open, stop);
  if (end == nullptr) return fail(strings_->ranOut() ? length_ : open);
  const auto close = static_cast<std::uint32_t>(end - base_ - 1);
  while (places_[cursor_] < close) ++cursor_;
  if (places_[cursor_] != close) return fail(open);
  ++cursor_;
  return true;
}

// A name is first compared with the one expected in its place; one that is not there is
// looked up by its hash, and expected there from now on.
inline int ListingWalker::slotOf(std::uint32_t at, std::uint32_t length, int within) {
  const char* key = text_.get() + at;
  Expected& expected = expected_[nth_++ % kExpected];
  // The name's closing quote is compared too: no quote comes between a plain name's quotes,
  // so a longer name differs from the expected one where the expected name has its quote.
  const std::uint64_t w0 = load64(key);
  const std::uint64_t w1 = load64(key + 8);
  const std::uint64_t w2 = load64(key + 16);
  if ((((w0 ^ expected.words[0]) & expected.masks[0]) | ((w1 ^ expected.words[1]) & expected.masks[1]) |
       ((w2 ^ expected.words[2]) & expected.masks[2]) |
       static_cast<std::uint64_t>(static_cast<unsigned>(within ^ expected.within))) == 0) {
    return expected.slot;
  }
  return unexpectedName(expected, {w0, w1, w2}, at, length, within);
}

int ListingWalker::unexpectedName(Expected& expected, const std::array<std::uint64_t, 3>& words, std::uint32_t at,
                                  std::uint32_t length, int within) {
  const auto [w0, w1, w2] = words;
  const int slot = hashedSlot(at, length, within);
  if (length < 24) {
    const std::array<std::uint64_t, 3>& mask = kNameMasks[length + 1];
    expected = {{w0 & mask[0], w1 & mask[1], w2 & mask[2]}, {mask[0], mask[1], mask[2]}, within, slot};
  } else {
    expected.within = kNoName;
  }
  return slot;
}

// A name of up to 24 bytes is found by its three words and its length at the place its
// hash gives, almost always at the first try: the names of a listing are a few dozen.
int ListingWalker::hashedSlot(std::uint32_t at, std::uint32_t length, int within) {
  if (length > 24) return reader_.slotOf(original(at, at + length), within);
  const char* key = text_.get() + at;
  const std::array<std::uint64_t, 3>& mask = kNameMasks[length];
  const std::uint64_t w0 = load64(key) & mask[0];
  const std::uint64_t w1 = load64(key + 8) & mask[1];
  const std::uint64_t w2 = load64(key + 16) & mask[2];
  const std::uint64_t tag = length | static_cast<std::uint64_t>(within + 1) << 8;
  const size_t i = ((w0 ^ std::rotl(w1, 21) ^ std::rotl(w2, 42) ^ tag) * 0x9E3779B97F4A7C15ULL) >> 56;
  const Name& name = names_[i];
  if (((name.words[0] ^ w0) | (name.words[1] ^ w1) | (name.words[2] ^ w2) | (name.tag ^ tag)) == 0) return name.slot;
  return searchSlot(i, {w0, w1, w2}, tag, original(at, at + length), within);
}

int ListingWalker::searchSlot(size_t i, const std::array<std::uint64_t, 3>& words, std::uint64_t tag,
                              std::string_view key, int within) {
  for (;; i = (i + 1) % names_.size()) {
    Name& name = names_[i];
    if (name.words[0] == words[0] && name.words[1] == words[1] && name.words[2] == words[2] && name.tag == tag) {
      return name.slot;
    }
    if (name.tag != ~std::uint64_t{0}) continue;
    const int slot = reader_.slotOf(key, within);
    // Some room is always left free, so that a search ends.
    if (namesUsed_ < names_.size() / 2) {
      name = {{words[0], words[1], words[2]}, tag, slot};
      ++namesUsed_;
    }
    return slot;
  }
}

void ListingWalker::tell() {
  for (size_t i = 0; i < pendingCount_; ++i) {
    const Pending& text = pending_[i];
    reader_.paddedText(text.slot, std::string_view(text_.get() + text.from, text.to - text.from));
  }
  pendingCount_ = 0;
}

bool ListingWalker::opens(int slot) {
  const auto i = static_cast<size_t>(slot);
  if (i >= opens_.size()) opens_.resize(i + 1, -1);
  if (opens_[i] < 0) opens_[i] = reader_.opens(slot) ? 1 : 0;
  return opens_[i] == 1;
}

}  // namespace json::detail
