#include "terminal/row_store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "terminal/color.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Widths = std::vector<std::vector<size_t>>;

void add(terminal::RowStore& store, const Rows& rows) {
  for (const auto& row : rows) {
    for (const auto& cell : row) store.addCell(cell);
    store.endRow();
  }
}

std::pair<Rows, Widths> contents(const terminal::RowStore& store) {
  std::pair<Rows, Widths> out;
  store.forEachRow([&out](const terminal::RowStore::Cell* cells, size_t count) {
    out.first.emplace_back();
    out.second.emplace_back();
    for (size_t i = 0; i < count; ++i) {
      out.first.back().emplace_back(cells[i].text);
      out.second.back().push_back(cells[i].width);
    }
  });
  return out;
}

TEST(RowStore, KeepsEveryCellWithItsVisibleWidth) {
  const Rows rows = {
      {"plain", "", "Zürich", "東京"},
      {},
      {"\x1b[1;36mcoloured\x1b[0m", std::string("nul\0byte", 8), "\xff\xfe"},
      {"x"},
  };
  terminal::RowStore store;
  add(store, rows);
  EXPECT_EQ(store.rows(), 4u);
  auto [got, widths] = contents(store);
  EXPECT_EQ(got, rows);
  EXPECT_EQ(widths, (Widths{{5, 0, 6, 2}, {}, {8, 8, 2}, {1}}));
  EXPECT_EQ(store.columnWidths(), (std::vector<size_t>{8, 8, 6, 2}));
}

// A text is measured by its bytes only when one of them is above 0x7F or starts a colour
// sequence: such a byte at every place of texts of every short length, and past the first
// words of a longer one, is found.
TEST(RowStore, WideOrColouredByteAnywhereIsMeasured) {
  for (const std::string odd : {"\xc3\xa9", "\x1b[1m"}) {
    for (size_t length = 0; length <= 26; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        std::string text(length, 'a');
        if (at < length) text.replace(at, 1, odd);
        SCOPED_TRACE(testing::PrintToString(text));
        terminal::RowStore store;
        add(store, {{text}});
        EXPECT_EQ(contents(store).second, Widths{{terminal::visibleWidth(text)}});
      }
    }
  }
}

// A text that can be read past its end is kept as the same cell with the same width as
// any other: whatever lies past its end (a high byte, an escape, more text) is neither
// measured nor kept, and a long one is kept whole.
TEST(RowStore, PaddedCellIsTheSameCellAsAnyOther) {
  for (const std::string& after : {std::string(48, 'z'), std::string(48, '\xc3'), std::string(48, '\x1b')}) {
    for (const std::string odd : {"a", "\xc3\xa9", "\x1b[1m"}) {
      for (size_t length = 0; length <= 40; ++length) {
        for (size_t at = 0; at <= length; at += 3) {
          std::string text(length, 'a');
          if (at < length) text.replace(at, 1, odd);
          const std::string padded = text + after;
          SCOPED_TRACE(testing::PrintToString(padded));
          terminal::RowStore plain;
          terminal::RowStore store;
          for (int i = 0; i < 3; ++i) {
            plain.addCell(text);
            store.addPaddedCell(std::string_view(padded).substr(0, text.size()));
          }
          plain.endRow();
          store.endRow();
          EXPECT_EQ(contents(store), contents(plain));
          EXPECT_EQ(store.columnWidths(), plain.columnWidths());
        }
      }
    }
  }
}

// Short texts that come again in a column are kept once and named by later cells: the
// cells shown are still the very texts and widths given, in every column (more columns
// than share texts), for texts that are shared and texts that cannot be (too long, wide,
// coloured, ever new), across blocks, and after the rows of stores that each share their
// own texts are appended to one another and selected.
TEST(RowStore, RepeatedShortTextsAreSharedAndShownAsGiven) {
  const std::vector<std::string> choices = {"",          "a",         "aes-128", "12345678",
                                            "123456789", "Z\xc3\xbc", "\x1b[1m", std::string("a\0", 2),
                                            "main",      "v2",        "group14"};
  auto rowOf = [&choices](size_t i) {
    std::vector<std::string> row;
    for (size_t column = 0; column < 20; ++column) {
      // Some columns take ever new texts, the others a few of the choices in turn.
      row.push_back(column % 5 == 0 ? std::to_string(i * 7 + column)
                                    : choices[(i * (column + 1) + i / 3) % (3 + column % 9)]);
    }
    return row;
  };
  auto fill = [&rowOf](terminal::RowStore& padded, terminal::RowStore& plain, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      for (const std::string& cell : rowOf(i)) {
        const std::string withTail = cell + "tail past the end of the text, not shown";
        padded.addPaddedCell(std::string_view(withTail).substr(0, cell.size()));
        plain.addCell(cell);
      }
      padded.endRow();
      plain.endRow();
    }
  };
  terminal::RowStore padded;
  terminal::RowStore plain;
  fill(padded, plain, 0, 30000);
  ASSERT_EQ(contents(padded), contents(plain));
  EXPECT_EQ(padded.columnWidths(), plain.columnWidths());

  terminal::RowStore paddedMore;
  terminal::RowStore plainMore;
  fill(paddedMore, plainMore, 30000, 31000);
  const terminal::RowStore::Position paddedAt = paddedMore.mark();
  const terminal::RowStore::Position plainAt = plainMore.mark();
  fill(paddedMore, plainMore, 31000, 31500);
  paddedMore.select({{paddedAt, 500}, {{}, 1000}});
  plainMore.select({{plainAt, 500}, {{}, 1000}});
  padded.append(std::move(paddedMore));
  plain.append(std::move(plainMore));
  // Rows added after the append go on in the appended store's last block.
  fill(padded, plain, 40000, 40100);
  EXPECT_EQ(padded.rows(), 31600u);
  EXPECT_EQ(contents(padded), contents(plain));
  EXPECT_EQ(padded.columnWidths(), plain.columnWidths());
}

// Cells of every length, from empty to longer than a block, in rows that fill many
// blocks: nothing is lost or cut where one block ends and the next begins.
TEST(RowStore, CellsOfEveryLengthAcrossManyBlocks) {
  Rows rows;
  std::string text;
  for (size_t i = 0; i < 3000; ++i) {
    text.push_back(static_cast<char>('a' + i % 26));
    rows.push_back({text.substr(0, i % 300), std::to_string(i)});
  }
  rows.push_back({std::string(size_t{5} << 20, 'L'), "after the longest"});
  rows.push_back({"", ""});
  terminal::RowStore store;
  add(store, rows);
  EXPECT_EQ(contents(store).first, rows);
  EXPECT_EQ(store.columnWidths(), (std::vector<size_t>{size_t{5} << 20, 17}));
}

TEST(RowStore, AppendKeepsTheOrderAndTheWidestCells) {
  terminal::RowStore first;
  add(first, {{"a", "bbbb"}, {"cc"}});
  terminal::RowStore second;
  add(second, {{"dddd", "e", "ffffff"}});
  terminal::RowStore empty;
  first.append(std::move(empty));
  first.append(std::move(second));
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(first.rows(), 3u);
  EXPECT_EQ(contents(first).first, (Rows{{"a", "bbbb"}, {"cc"}, {"dddd", "e", "ffffff"}}));
  EXPECT_EQ(first.columnWidths(), (std::vector<size_t>{4, 4, 6}));
  first.addCell("later");
  first.endRow();
  EXPECT_EQ(contents(first).first.back(), (std::vector<std::string>{"later"}));
}

// A listing keeps its members' rows one after another and shows them in another order,
// some left out: the columns are as wide as the rows shown, and rows added later follow.
TEST(RowStore, SelectShowsRangesInTheirOrderAndMeasuresOnlyThem) {
  terminal::RowStore store;
  add(store, {{"a", "b"}});
  add(store, {{"a very wide cell", "c"}, {"d"}});
  terminal::RowStore::Position fourth = store.mark();
  // Long rows, so that the ranges reach over several blocks.
  const std::string longCell(size_t{20} << 10, 'x');
  add(store, {{longCell, "e"}, {"f", longCell}});
  terminal::RowStore::Position last = store.mark();
  add(store, {{"g"}});
  store.select({{last, 1}, {fourth, 2}, {{}, 1}});
  EXPECT_EQ(store.rows(), 4u);
  EXPECT_EQ(contents(store).first, (Rows{{"g"}, {longCell, "e"}, {"f", longCell}, {"a", "b"}}));
  EXPECT_EQ(store.columnWidths(), (std::vector<size_t>{longCell.size(), longCell.size()}));
  add(store, {{"later", "row", "!"}});
  EXPECT_EQ(store.rows(), 5u);
  EXPECT_EQ(contents(store).first.back(), (std::vector<std::string>{"later", "row", "!"}));
  EXPECT_EQ(store.columnWidths().size(), 3u);

  terminal::RowStore before;
  add(before, {{"first"}});
  before.append(std::move(store));
  EXPECT_EQ(before.rows(), 6u);
  EXPECT_EQ(contents(before).first,
            (Rows{{"first"}, {"g"}, {longCell, "e"}, {"f", longCell}, {"a", "b"}, {"later", "row", "!"}}));
}

// A long text handed over is kept as it is: its cell shows the very bytes given, with its
// width, wherever the rows go (appended to another store, selected).
TEST(RowStore, TakenLongTextIsKeptWithoutACopy) {
  std::string taken = "Z\xC3\xBCrich " + std::string(terminal::RowStore::kKeptApart, 'z');
  const std::string text = taken;
  const char* where = taken.data();
  terminal::RowStore store;
  add(store, {{"first"}});
  store.takeCell(std::move(taken));
  store.takeCell(std::string("short"));
  store.endRow();
  add(store, {{"after"}});
  terminal::RowStore both;
  add(both, {{"x", "y"}});
  both.append(std::move(store));
  auto [rows, widths] = contents(both);
  EXPECT_EQ(rows, (Rows{{"x", "y"}, {"first"}, {text, "short"}, {"after"}}));
  EXPECT_EQ(widths[2], (std::vector<size_t>{text.size() - 1, 5}));
  EXPECT_EQ(both.columnWidths(), (std::vector<size_t>{text.size() - 1, 5}));
  const char* shown = nullptr;
  both.forEachRow([&](const terminal::RowStore::Cell* cells, size_t count) {
    if (count == 2 && cells[1].text == "short") shown = cells[0].text.data();
  });
  EXPECT_EQ(shown, where);

  terminal::RowStore selected;
  add(selected, {{"a"}});
  const terminal::RowStore::Position kept = selected.mark();
  selected.takeCell(std::string(text));
  selected.endRow();
  selected.select({{kept, 1}, {{}, 1}});
  EXPECT_EQ(contents(selected).first, (Rows{{text}, {"a"}}));
  EXPECT_EQ(selected.columnWidths(), (std::vector<size_t>{text.size() - 1}));
}

}  // namespace
