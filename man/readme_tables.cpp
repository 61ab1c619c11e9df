/*
 * Picks one table out of a Markdown text by the heading above it. readmeTable cuts the text into
 * lines, walks a single index forward past the heading to the first line that starts with a bar,
 * and hands each body row to cellsOf. Lines stay views into the caller's text until cellsOf copies
 * the cells, so the result does not depend on that text.
 */
#include "readme_tables.h"

#include <vector>

namespace manual {
namespace {

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give "a" and "b".
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "| a | b |" → {"a", "b"}; a bar after a backslash belongs to the cell.
std::vector<std::string> cellsOf(std::string_view row) {
  row = trimmed(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  // An escaped bar at the end is cell text: "| a \|" keeps it, "| a |" loses it.
  if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) row.remove_suffix(1);
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t i = 0; i <= row.size(); ++i) {
    // The end of the row closes a cell just as a bar does, so "a | b" gives two cells and an empty
    // row gives one empty cell.
    if (i == row.size() || (row[i] == '|' && (i == 0 || row[i - 1] != '\\'))) {
      cells.emplace_back(trimmed(row.substr(start, i - start)));
      start = i + 1;
    }
  }
  return cells;
}

bool isTableLine(std::string_view line) {
  line = trimmed(line);
  return !line.empty() && line.front() == '|';
}

}  // namespace

util::Result<TableRows> readmeTable(std::string_view markdown, std::string_view heading) {
  const std::vector<std::string_view> lines = linesOf(markdown);
  size_t i = 0;
  while (i < lines.size() && trimmed(lines[i]) != heading) ++i;
  if (i == lines.size()) return {{}, util::Error("no heading \"" + std::string(heading) + "\"")};
  ++i;
  while (i < lines.size() && !isTableLine(lines[i]) && !trimmed(lines[i]).starts_with("#")) ++i;
  if (i == lines.size() || !isTableLine(lines[i])) {
    return {{}, util::Error("no table under \"" + std::string(heading) + "\"")};
  }

  TableRows rows;
  // The header row and the row of dashes come first.
  for (size_t row = 0; i < lines.size() && isTableLine(lines[i]); ++i, ++row) {
    if (row >= 2) rows.push_back(cellsOf(lines[i]));
  }
  if (rows.empty()) return {{}, util::Error("the table under \"" + std::string(heading) + "\" has no rows")};
  return {std::move(rows), {}};
}

}  // namespace manual
