#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.h"

namespace terminal {

// Rows of table cells kept compactly for a table that is laid out once all rows are
// known: the cells' texts one after another in a few large blocks, each behind a short
// header with its length and, where that differs, its visible width, measured once as
// the cell is added. The widest cell of each column is known at any time. A long listing
// costs about its shown text instead of a string object per cell.
class RowStore {
 public:
  struct Cell {
    std::string_view text;
    size_t width;  // visible width (see visibleWidth)
  };
  // The text of a cell shorter than kKeptApart lies in the store's own blocks, which can
  // be read this far past its end: a writer may copy it in whole words, past its end.
  static constexpr size_t kReadPast = 32;

  RowStore() = default;
  RowStore(RowStore&& other) noexcept { *this = std::move(other); }
  RowStore& operator=(RowStore&& other) noexcept;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // A cell handed over as a string at least this long is kept as it is instead of copied.
  static constexpr size_t kKeptApart = size_t{64} << 10;

  // Adds a cell to the row being built; endRow() closes the row.
  void addCell(std::string_view text);
  // The same for a text whose own memory can be read kReadPast bytes past its end: a short
  // one is measured and copied in whole words, with no test of its length.
  void addPaddedCell(std::string_view text);
  // The same for a text the store may take over: a long one is kept without a copy.
  void takeCell(std::string&& text);
  void endRow();
  // Takes over the rows of `other`, after the rows held.
  void append(RowStore&& other);

  // Where the next row will start; taken between rows.
  struct Position {
    size_t block = 0;
    size_t offset = 0;
  };
  Position mark() const {
    return blocks_.empty() ? Position{}
                           : Position{blocks_.size() - 1, static_cast<size_t>(cursor_ - blocks_.back().data())};
  }
  // `rows` rows that follow one another, from `from` on.
  struct Range {
    Position from;
    size_t rows = 0;
  };
  // Keeps only the rows of `ranges`, in the order given (ranges may skip rows and come in
  // any order), and measures the columns again on them. Rows added later follow them.
  // The rows left out keep their memory: the store shows a part of what was added, it
  // does not shrink.
  void select(std::vector<Range> ranges);

  bool empty() const { return rows_ == 0; }
  size_t rows() const { return rows_; }
  // The widest cell of each column so far, as long as the longest row.
  const std::vector<size_t>& columnWidths() const { return widths_; }

  // Calls `visit(cells, count)` for each row ended so far, in order, with a pointer to
  // its cells.
  template <typename Visit>
  void forEachRow(Visit&& visit) const {
    std::vector<Cell> cells;
    forEachCell([&cells](size_t, const Cell& cell) { cells.push_back(cell); },
                [&cells, &visit] {
                  visit(cells.data(), cells.size());
                  cells.clear();
                });
  }
  // The same cell by cell: `cell(column, cell)` for each cell of a row, then `rowEnd()`.
  // A text shorter than kKeptApart can be read kReadPast bytes past its end.
  template <typename CellVisit, typename RowEnd>
  void forEachCell(CellVisit&& cell, RowEnd&& rowEnd) const {
    if (!selected_) {
      visitRows({}, rows_, cell, rowEnd);
      return;
    }
    for (const Range& range : ranges_) visitRows(range.from, range.rows, cell, rowEnd);
    visitRows(tail_, rows_ - selectedRows_, cell, rowEnd);
  }

 private:
  static constexpr std::uint64_t kEndOfRow = 0;
  // The header no empty cell has (one that is measured), then a byte: zero for a cell kept
  // apart, followed by where its string is and its width; else a shared text, the slot of
  // its column's shared texts plus one.
  static constexpr std::uint64_t kKeptOrShared = 2;

  // Short plain texts that come again and again in a column (an algorithm, a state, a
  // mode) are kept once: a cell that repeats one is two bytes. A text has one slot of its
  // column, chosen by its bytes; one that finds its slot taken by another is kept as it
  // is, so a column of ever new texts costs nothing but the look. The columns from the
  // last one on share theirs.
  static constexpr size_t kSharedColumns = 16;
  static constexpr size_t kSharedSlots = 16;
  static constexpr size_t kSharedLength = 8;  // the longest text shared
  static constexpr unsigned char kFreeSlot = 0xFF;
  struct SharedTexts {
    struct Column {
      std::uint64_t words[kSharedSlots];  // the text's bytes, zero past its end
      unsigned char lengths[kSharedSlots];
      const char* texts[kSharedSlots];  // where the text lies in a block of the store
    };
    Column columns[kSharedColumns];
    SharedTexts();
  };

  struct Block {
    platform::MemoryBlock memory;
    size_t used = 0;
    // The shared texts its cells name: those of the store that wrote it.
    std::shared_ptr<const SharedTexts> shared;
    unsigned char* data() const { return static_cast<unsigned char*>(memory.data()); }
  };

  // Numbers are written 7 bits a byte, low bits first, the high bit marking that more follow.
  static std::uint64_t readNumber(const unsigned char*& p) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      unsigned char b = *p++;
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return value;
    }
  }
  static unsigned char* writeNumber(unsigned char* p, std::uint64_t value);
  // Visits `count` rows from `from` on; a row may go on in the next block.
  template <typename CellVisit, typename RowEnd>
  void visitRows(Position from, size_t count, CellVisit& visit, RowEnd& rowEnd) const {
    size_t b = from.block;
    const unsigned char* p = count == 0 ? nullptr : blocks_[b].data() + from.offset;
    const SharedTexts* sharedTexts = count == 0 ? nullptr : blocks_[b].shared.get();
    size_t column = 0;
    while (count > 0) {
      if (p == blocks_[b].data() + blocks_[b].used) {
        p = blocks_[++b].data();
        sharedTexts = blocks_[b].shared.get();
        continue;
      }
      // Most headers take one byte.
      std::uint64_t header = *p;
      if (header < 0x80) {
        ++p;
      } else {
        header = readNumber(p);
      }
      if (header == kEndOfRow) {
        rowEnd();
        column = 0;
        --count;
        continue;
      }
      // One test for both bytes: the other cells of the header take turns with the shared ones.
      if (((header ^ kKeptOrShared) | *p) == 0) {
        const std::string* kept;
        std::memcpy(&kept, p + 1, sizeof kept);
        p += 1 + sizeof kept;
        size_t width = static_cast<size_t>(readNumber(p));
        visit(column++, Cell{*kept, width});
        continue;
      }
      // A shared text and a text of its own are told apart by masks rather than by a
      // branch: in a row the two take turns column by column, which no predictor follows.
      // What is looked up for a text of its own is looked up within bounds and not used.
      const std::uint64_t shared = 0 - static_cast<std::uint64_t>(header == kKeptOrShared);
      const SharedTexts::Column& texts = sharedTexts->columns[std::min(column, kSharedColumns - 1)];
      const size_t slot = static_cast<size_t>(*p - 1) % kSharedSlots;
      const std::uint64_t length = (texts.lengths[slot] & shared) | (((header - 1) >> 1) & ~shared);
      p += 1 & shared;
      const size_t width = ((header - 1) & 1 & ~shared) != 0 ? static_cast<size_t>(readNumber(p)) : length;
      const auto text = reinterpret_cast<const char*>((reinterpret_cast<std::uintptr_t>(texts.texts[slot]) & shared) |
                                                      (reinterpret_cast<std::uintptr_t>(p) & ~shared));
      visit(column++, Cell{{text, length}, width});
      p += length & ~shared;
    }
  }
  // Makes room for `size` more bytes: a new block when the last one lacks it.
  void reserve(size_t size) {
    if (static_cast<size_t>(limit_ - cursor_) < size) startBlock(size);
  }
  void startBlock(size_t size);
  // Counts the width of the cell added in its column.
  void countWidth(size_t width) {
    if (column_ >= widths_.size()) widths_.resize(column_ + 1, 0);
    widths_[column_] = std::max(widths_[column_], width);
    ++column_;
  }

  std::vector<Block> blocks_;                       // `used` of the last one counts the rows ended in it
  std::shared_ptr<SharedTexts> shared_;             // the shared texts of the cells added
  std::vector<std::unique_ptr<std::string>> kept_;  // the cells kept apart
  unsigned char* cursor_ = nullptr;                 // where the next byte goes in the last block
  unsigned char* limit_ = nullptr;                  // the end of the last block
  std::vector<size_t> widths_;
  size_t column_ = 0;  // the next cell's column in the row being built
  size_t rows_ = 0;
  // After select(): the rows shown are those of ranges_, then the rows added since,
  // from tail_ on. rows_ counts both.
  bool selected_ = false;
  std::vector<Range> ranges_;
  size_t selectedRows_ = 0;
  Position tail_;
};

}  // namespace terminal
