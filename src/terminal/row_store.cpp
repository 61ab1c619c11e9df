#include "terminal/row_store.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "terminal/color.h"

namespace terminal {
namespace {

// The first block holds a short listing whole. Later ones grow sixteenfold up to blocks
// of huge pages: every 4 KiB page of a small block costs a fault of its own.
constexpr size_t kFirstBlock = size_t{16} << 10;
constexpr size_t kGrowth = 16;
constexpr size_t kLargestBlock = platform::kHugePageSize * 2;
// The longest header: a length and a width, ten bytes each at most (a kept cell's mark, the
// place of its string and a width take no more).
constexpr size_t kMaxHeader = 20;

// Whether every byte is ASCII and none starts a colour sequence: then the visible width is
// the length, and the cell need not be measured code point by code point. The bytes are
// tested eight at a time; the last word overlaps the one before it, and a short text is
// gathered into one word from loads that may overlap, so the length costs no byte loop.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each byte of `w` that is above 0x7F or an escape (and maybe of a byte
// above an escape): none when the word is plain. Zero bytes are neither.
std::uint64_t oddBytes(std::uint64_t w) {
  const std::uint64_t escape = w ^ (kOnes * 0x1b);
  return (w | ((escape - kOnes) & ~escape)) & kHighs;
}

bool isPlainAscii(std::string_view text) {
  // Zero bytes, where a short text has none, are neither high nor an escape.
  auto clean = [](std::uint64_t w) { return oddBytes(w) == 0; };
  auto load = [](const char* at, size_t size) {
    std::uint64_t w = 0;
    std::memcpy(&w, at, size);
    return w;
  };
  const char* p = text.data();
  const size_t n = text.size();
  if (n < 8) {
    if (n >= 4) return clean(load(p, 4) | load(p + n - 4, 4) << 32);
    if (n == 0) return true;
    const auto byte = [p](size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    return clean(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
  }
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (!clean(load(p + i, 8))) return false;
  }
  return clean(load(p + n - 8, 8));
}

}  // namespace

RowStore::SharedTexts::SharedTexts() {
  for (Column& column : columns) {
    std::memset(column.words, 0, sizeof column.words);
    std::memset(column.lengths, kFreeSlot, sizeof column.lengths);
    for (const char*& text : column.texts) text = nullptr;
  }
}

unsigned char* RowStore::writeNumber(unsigned char* p, std::uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<unsigned char>(value);
  return p;
}

void RowStore::startBlock(size_t size) {
  if (!blocks_.empty()) blocks_.back().used = static_cast<size_t>(cursor_ - blocks_.back().data());
  size_t next = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().memory.size() * kGrowth, kLargestBlock);
  if (!shared_) shared_ = std::make_shared<SharedTexts>();
  blocks_.push_back({platform::MemoryBlock(std::max(next, size + kReadPast)), 0, shared_});
  cursor_ = blocks_.back().data();
  limit_ = cursor_ + blocks_.back().memory.size() - kReadPast;
}

void RowStore::addCell(std::string_view text) {
  size_t width = isPlainAscii(text) ? text.size() : visibleWidth(text);
  bool measured = width != text.size();
  reserve(kMaxHeader + text.size());
  // Zero is the end of a row, so every cell header is one more than length and flag.
  unsigned char* p = writeNumber(cursor_, ((static_cast<std::uint64_t>(text.size()) << 1) | (measured ? 1 : 0)) + 1);
  if (measured) p = writeNumber(p, width);
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  cursor_ = p + text.size();
  countWidth(width);
}

void RowStore::addPaddedCell(std::string_view text) {
  const size_t n = text.size();
  if (n > kReadPast) {
    addCell(text);
    return;
  }
  // The bytes past the text are masked off before they are looked at, and copied along
  // into the block's own slack, where the next header or cell writes over them.
  static constexpr unsigned char kKeep[2 * kReadPast] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::uint64_t words[kReadPast / 8];
  std::uint64_t keep[kReadPast / 8];
  std::memcpy(words, text.data(), kReadPast);
  std::memcpy(keep, kKeep + kReadPast - n, kReadPast);
  std::uint64_t odd = 0;
  for (size_t i = 0; i < kReadPast / 8; ++i) odd |= oddBytes(words[i] & keep[i]);
  const size_t width = odd == 0 ? n : visibleWidth(text);
  reserve(kMaxHeader + n);
  unsigned char* const at = cursor_;
  // A header of one byte: the length is at most kReadPast.
  const auto header = static_cast<unsigned char>((n << 1) + 1);
  if (width != n) {
    // Measured, so never shared.
    unsigned char* p = writeNumber(at + 1, width);
    at[0] = static_cast<unsigned char>(header + 1);
    std::memcpy(p, words, kReadPast);
    cursor_ = p + n;
    countWidth(width);
    return;
  }
  // The text's slot in its column's shared texts: a text found there is named by it, a
  // short one (not empty: its own cell is shorter than a name) that finds the slot free
  // takes it. Both forms are written and the one kept is chosen by a mask: in a row,
  // shared and own texts take turns column by column, which no predictor follows.
  SharedTexts::Column& column = shared_->columns[std::min(column_, kSharedColumns - 1)];
  const std::uint64_t first = words[0] & keep[0];
  const size_t slot = static_cast<size_t>(((first ^ n) * 0x9E3779B97F4A7C15ULL) >> 60);
  const unsigned char length = column.lengths[slot];
  const bool isShared = (length == n) & (column.words[slot] == first);
  const std::uint64_t shared = 0 - static_cast<std::uint64_t>(isShared);
  const auto front = static_cast<std::uint16_t>(((kKeptOrShared | (slot + 1) << 8) & shared) |
                                                ((header | (first & 0xFF) << 8) & ~shared));
  at[0] = header;
  std::memcpy(at + 1, words, kReadPast);
  std::memcpy(at, &front, sizeof front);
  cursor_ = at + ((2 & shared) | ((n + 1) & ~shared));
  if ((static_cast<unsigned>(!isShared) & static_cast<unsigned>(odd == 0) &
       static_cast<unsigned>(n - 1 < kSharedLength) & static_cast<unsigned>(length == kFreeSlot)) != 0) {
    column.words[slot] = first;
    column.lengths[slot] = static_cast<unsigned char>(n);
    column.texts[slot] = reinterpret_cast<const char*>(at + 1);
  }
  countWidth(width);
}

void RowStore::takeCell(std::string&& text) {
  if (text.size() < kKeptApart) {
    addCell(std::string_view(text));
    return;
  }
  kept_.push_back(std::make_unique<std::string>(std::move(text)));
  const std::string* kept = kept_.back().get();
  size_t width = isPlainAscii(*kept) ? kept->size() : visibleWidth(*kept);
  reserve(kMaxHeader);
  unsigned char* p = writeNumber(cursor_, kKeptOrShared);
  *p++ = 0;
  std::memcpy(p, &kept, sizeof kept);
  cursor_ = writeNumber(p + sizeof kept, width);
  countWidth(width);
}

void RowStore::endRow() {
  reserve(1);
  *cursor_++ = static_cast<unsigned char>(kEndOfRow);
  blocks_.back().used = static_cast<size_t>(cursor_ - blocks_.back().data());
  column_ = 0;
  ++rows_;
}

RowStore& RowStore::operator=(RowStore&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    shared_ = std::move(other.shared_);
    kept_ = std::move(other.kept_);
    other.kept_.clear();
    widths_ = std::move(other.widths_);
    other.widths_.clear();
    cursor_ = std::exchange(other.cursor_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    column_ = std::exchange(other.column_, 0);
    rows_ = std::exchange(other.rows_, 0);
    selected_ = std::exchange(other.selected_, false);
    ranges_ = std::move(other.ranges_);
    other.ranges_.clear();
    selectedRows_ = std::exchange(other.selectedRows_, 0);
    tail_ = std::exchange(other.tail_, Position{});
  }
  return *this;
}

void RowStore::select(std::vector<Range> ranges) {
  ranges_ = std::move(ranges);
  selected_ = true;
  selectedRows_ = 0;
  for (const Range& range : ranges_) selectedRows_ += range.rows;
  rows_ = selectedRows_;
  tail_ = mark();
  widths_.clear();
  forEachRow([this](const Cell* cells, size_t count) {
    if (count > widths_.size()) widths_.resize(count, 0);
    for (size_t i = 0; i < count; ++i) widths_[i] = std::max(widths_[i], cells[i].width);
  });
}

void RowStore::append(RowStore&& other) {
  if (other.blocks_.empty()) return;
  if (blocks_.empty()) {
    *this = std::move(other);
    return;
  }
  if (selected_ || other.selected_) {
    // Both stores as ranges, the other's blocks coming after these.
    std::vector<Range> ranges = selected_ ? std::move(ranges_) : std::vector<Range>{};
    if (rows_ > selectedRows_ || !selected_) ranges.push_back({selected_ ? tail_ : Position{}, rows_ - selectedRows_});
    const size_t shift = blocks_.size();
    auto shifted = [shift](Position p) { return Position{p.block + shift, p.offset}; };
    if (other.selected_) {
      for (const Range& range : other.ranges_) ranges.push_back({shifted(range.from), range.rows});
    }
    ranges.push_back({shifted(other.selected_ ? other.tail_ : Position{}), other.rows_ - other.selectedRows_});
    ranges_ = std::move(ranges);
    selected_ = true;
    selectedRows_ = rows_ + other.rows_;
    tail_ = shifted(other.mark());
  }
  if (other.widths_.size() > widths_.size()) widths_.resize(other.widths_.size(), 0);
  for (size_t i = 0; i < other.widths_.size(); ++i) widths_[i] = std::max(widths_[i], other.widths_[i]);
  blocks_.insert(blocks_.end(), std::make_move_iterator(other.blocks_.begin()),
                 std::make_move_iterator(other.blocks_.end()));
  kept_.insert(kept_.end(), std::make_move_iterator(other.kept_.begin()), std::make_move_iterator(other.kept_.end()));
  // Cells are added to the other's last block from now on, with the texts it shares.
  shared_ = std::move(other.shared_);
  cursor_ = other.cursor_;
  limit_ = other.limit_;
  rows_ += other.rows_;
  other = RowStore();
}

}  // namespace terminal
