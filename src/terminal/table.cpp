#include "terminal/table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "terminal/color.h"

namespace terminal {
namespace {

// A cell at least this long is written from where it is instead of being copied into its
// line: a single cell may be as long as an answer.
constexpr size_t kWrittenAsItIs = size_t{64} << 10;
static_assert(RowStore::kKeptApart >= kWrittenAsItIs, "a cell copied into its line lies in the row store's blocks");

// The lines of the rows, gathered into one buffer that goes out whenever it is nearly
// full. Texts and blanks are copied 32 bytes at a time, past their end into the room the
// buffer keeps after what it holds: a short cell costs one copy of a fixed size, whatever
// its length, and no test of it.
class RowWriter {
 public:
  static constexpr size_t kWord = RowStore::kReadPast;

  explicit RowWriter(OutputStream& writer) : writer_(writer), data_(new char[kCapacity]) {}

  // A text that may be read kWord bytes past its end (a row store's cell).
  void cell(std::string_view text) {
    if (text.size() >= kWrittenAsItIs) return apart(text);
    char* to = room(text.size());
    // At least one word: an empty text takes the same way as a short one.
    size_t i = 0;
    do {
      std::memcpy(to + i, text.data() + i, kWord);
      i += kWord;
    } while (i < text.size());
    used_ += text.size();
  }
  // The same followed by `count` blanks: a short text and fill, the usual cell of a row,
  // take one test of the room left.
  void cellAndBlanks(std::string_view text, size_t count) {
    if (text.size() >= kWrittenAsItIs || count > kWord) {
      cell(text);
      blanks(count);
      return;
    }
    char* to = room(text.size() + kWord);
    size_t i = 0;
    do {
      std::memcpy(to + i, text.data() + i, kWord);
      i += kWord;
    } while (i < text.size());
    std::memcpy(to + text.size(), kBlanks, kWord);
    used_ += text.size() + count;
  }
  // Any other text.
  void text(std::string_view text) {
    if (text.size() >= kWrittenAsItIs) return apart(text);
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  void blanks(size_t count) {
    while (count > 0) {
      const size_t now = std::min(count, kWrittenAsItIs);
      char* to = room(now);
      for (size_t i = 0; i < now; i += kWord) std::memcpy(to + i, kBlanks, kWord);
      used_ += now;
      count -= now;
    }
  }
  void newline() {
    *room(1) = '\n';
    ++used_;
  }
  void flush() {
    if (used_ > 0) writer_.write(std::string_view(data_.get(), used_));
    used_ = 0;
  }

 private:
  static constexpr char kBlanks[kWord] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Twice the longest text copied, and the words written past it.
  static constexpr size_t kCapacity = 2 * kWrittenAsItIs + 2 * kWord;

  // Where `count` more bytes go, with kWord bytes of room after them.
  char* room(size_t count) {
    if (used_ + count + kWord > kCapacity) flush();
    return data_.get() + used_;
  }
  // A long text goes out from where it is, after what was gathered before it.
  void apart(std::string_view text) {
    flush();
    writer_.write(text);
  }

  OutputStream& writer_;
  std::unique_ptr<char[]> data_;
  size_t used_ = 0;
};

}  // namespace

PrintableTable::PrintableTable(OutputStream& writer, std::vector<std::string> headers, Presentation presentation)
    : writer_(writer), headers_(std::move(headers)), presentation_(presentation), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> cells) {
  for (const auto& cell : cells) rows_.addCell(cell);
  rows_.endRow();
}

void PrintableTable::AddRows(RowStore rows) { rows_.append(std::move(rows)); }

void PrintableTable::appendText(std::string& line, std::string_view text) const {
  if (text.size() < kWrittenAsItIs) {
    line += text;
    return;
  }
  writer_.write(line);
  line.clear();
  writer_.write(text);
}

void PrintableTable::appendBlanks(std::string& line, size_t count) const {
  if (count < kWrittenAsItIs) {
    line.append(count, ' ');
    return;
  }
  // The fill after a short cell in the column of a long one is as long as that one.
  writer_.write(line);
  line.clear();
  const std::string blanks(kWrittenAsItIs, ' ');
  for (; count > blanks.size(); count -= blanks.size()) writer_.write(blanks);
  line.append(count, ' ');
}

void PrintableTable::appendCell(std::string& line, std::string_view text, size_t width, size_t column) const {
  appendText(line, text);
  // The fill up to the column's width and the separator are one run of blanks.
  size_t fill = 0;
  if (column + 1 < headers_.size() && maxSizes_[column] > width) fill = maxSizes_[column] - width;
  appendBlanks(line, fill + 3);
}

void PrintableTable::Print() {
  // The rows' cells were measured as they were added.
  const std::vector<size_t>& widths = rows_.columnWidths();
  for (size_t i = 0; i < maxSizes_.size() && i < widths.size(); ++i) maxSizes_[i] = std::max(maxSizes_[i], widths[i]);
  for (size_t i = 0; i < headers_.size(); ++i) {
    size_t w = visibleWidth(headers_[i]);
    if (w > maxSizes_[i]) maxSizes_[i] = w;
  }

  std::string line;
  if (!headerPrinted_) {
    for (size_t i = 0; i < headers_.size(); ++i) {
      appendCell(line, presentation_.HeaderColor(headers_[i]), visibleWidth(headers_[i]), i);
    }
    line += '\n';
    writer_.write(line);
    headerPrinted_ = true;
  }
  // The rows: every cell is followed by the fill up to its column's width and the
  // separator, as one run of blanks; the last column gets no fill, and a cell past the
  // last column only the separator.
  // Not a structured binding: clang 14 lets no lambda take one.
  const std::pair<std::string, std::string> around = presentation_.TableContentHeaderColorAround();
  const std::string& before = around.first;
  const std::string& after = around.second;
  // The width each column fills up to, none for the last one and those past it.
  std::vector<size_t> fillTo(std::max(headers_.size(), widths.size()), 0);
  for (size_t i = 0; i + 1 < headers_.size(); ++i) fillTo[i] = maxSizes_[i];
  RowWriter out(writer_);
  // Cell by cell: a row's cells are not gathered first. Made part of the store's walk, so
  // that what it uses stays in registers.
  const bool coloured = !before.empty() || !after.empty();
  rows_.forEachCell(
      [&](size_t column, const RowStore::Cell& cell) __attribute__((always_inline)) {
        if (column >= fillTo.size()) fillTo.resize(column + 1, 0);
        const size_t blanks = std::max(fillTo[column], cell.width) - cell.width + 3;
        if (coloured && column == 0) {
          out.text(before);
          out.cell(cell.text);
          out.text(after);
          out.blanks(blanks);
        } else {
          out.cellAndBlanks(cell.text, blanks);
        }
      },
      [&out]() __attribute__((always_inline)) { out.newline(); });
  out.flush();
  rows_ = RowStore();
}

}  // namespace terminal
