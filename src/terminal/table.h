#pragma once

#include <string>
#include <vector>

#include "terminal/output.h"
#include "terminal/presentation.h"
#include "terminal/row_store.h"

namespace terminal {

class Table {
 public:
  virtual ~Table() = default;
  virtual void Add(std::vector<std::string> cells) = 0;
  // Adds rows collected beforehand, after the rows added so far.
  virtual void AddRows(RowStore rows) = 0;
  virtual void Print() = 0;
};

// Left-aligned columns measured on the visible text (colour sequences removed, one
// column per code point). Every cell is followed by three spaces, the last column gets
// no fill, the header is written by the first Print only, and column widths only grow
// from one Print to the next. A row with more cells than headers prints the extra cells
// after the last column, each followed by the separator and without fill.
class PrintableTable : public Table {
 public:
  PrintableTable(OutputStream& writer, std::vector<std::string> headers, Presentation presentation);
  void Add(std::vector<std::string> cells) override;
  void AddRows(RowStore rows) override;
  void Print() override;

 private:
  // Adds a text to the line being built; a long one goes out at once, the line before it too.
  void appendText(std::string& line, std::string_view text) const;
  void appendBlanks(std::string& line, size_t count) const;
  void appendCell(std::string& line, std::string_view text, size_t width, size_t column) const;

  OutputStream& writer_;
  std::vector<std::string> headers_;
  Presentation presentation_;
  bool headerPrinted_ = false;
  std::vector<size_t> maxSizes_;
  RowStore rows_;
};

}  // namespace terminal
