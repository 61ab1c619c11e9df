#include "terminal/table.h"

#include <algorithm>

#include "terminal/color.h"

namespace terminal {
namespace {

// A cell at least this long is written from where it is instead of being copied into its
// line: a single cell may be as long as an answer.
constexpr size_t kWrittenAsItIs = size_t{64} << 10;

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
  rows_.forEachRow([&](const RowStore::Cell* cells, size_t count) {
    line.clear();
    for (size_t i = 0; i < count; ++i) {
      const RowStore::Cell& cell = cells[i];
      if (i == 0 && cell.text.size() >= kWrittenAsItIs) {
        auto [before, after] = presentation_.TableContentHeaderColorAround();
        line += before;
        appendText(line, cell.text);
        appendCell(line, after, cell.width, i);
      } else if (i == 0) {
        appendCell(line, presentation_.TableContentHeaderColor(cell.text), cell.width, i);
      } else if (i < headers_.size()) {
        appendCell(line, cell.text, cell.width, i);
      } else {
        appendText(line, cell.text);
        line += "   ";
      }
    }
    line += '\n';
    writer_.write(line);
  });
  rows_ = RowStore();
}

}  // namespace terminal
