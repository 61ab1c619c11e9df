#include "terminal/table.h"

#include "terminal/color.h"

namespace terminal {

PrintableTable::PrintableTable(OutputStream& writer, std::vector<std::string> headers)
    : writer_(writer), headers_(std::move(headers)), maxSizes_(headers_.size(), 0) {}

void PrintableTable::Add(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

void PrintableTable::appendCell(std::string& line, const std::string& text, size_t width, size_t column) const {
  line += text;
  if (column + 1 < headers_.size()) {
    size_t max = maxSizes_[column];
    if (max > width) line.append(max - width, ' ');
  }
  line += "   ";
}

void PrintableTable::Print() {
  // Measure once per cell; the widths, row after row in one block, are reused when the
  // lines are laid out.
  size_t cellCount = 0;
  for (const auto& row : rows_) cellCount += row.size();
  std::vector<size_t> widths;
  widths.reserve(cellCount);
  for (const auto& row : rows_) {
    for (size_t i = 0; i < row.size(); ++i) {
      size_t w = visibleWidth(row[i]);
      widths.push_back(w);
      if (i < maxSizes_.size() && w > maxSizes_[i]) maxSizes_[i] = w;
    }
  }
  for (size_t i = 0; i < headers_.size(); ++i) {
    size_t w = visibleWidth(headers_[i]);
    if (w > maxSizes_[i]) maxSizes_[i] = w;
  }

  std::string line;
  if (!headerPrinted_) {
    for (size_t i = 0; i < headers_.size(); ++i) {
      appendCell(line, HeaderColor(headers_[i]), visibleWidth(headers_[i]), i);
    }
    line += '\n';
    writer_.write(line);
    headerPrinted_ = true;
  }
  const size_t* width = widths.data();
  for (const auto& row : rows_) {
    line.clear();
    for (size_t i = 0; i < row.size(); ++i, ++width) {
      if (i == 0) {
        appendCell(line, TableContentHeaderColor(row[i]), *width, i);
      } else if (i < headers_.size()) {
        appendCell(line, row[i], *width, i);
      } else {
        line += row[i];
        line += "   ";
      }
    }
    line += '\n';
    writer_.write(line);
  }
  rows_.clear();
}

}  // namespace terminal
