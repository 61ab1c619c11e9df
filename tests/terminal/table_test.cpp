/*
 * Checks the exact text a column table writes, spaces included. A test builds a table over an
 * in-memory output, hands it rows through Add or AddRows, calls Print and compares the whole text.
 * The layout checked throughout is that a cell is filled to its column's width and followed by
 * three spaces, while the last headed column gets the three spaces without the fill. A table keeps
 * state between prints: the header is written once, printed rows are not repeated, and widths only
 * grow.
 */
#include "terminal/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>

#include "terminal/color.h"
#include "terminal/output.h"
#include "terminal/presentation.h"
#include "terminal/ui.h"

namespace {

// Shared by the coloured tests, both to build the table and to colour a cell by hand. The other
// tables get {} as presentation, which gives output without escape sequences.
const terminal::Presentation kColored{.colors = true};

class TableTest : public ::testing::Test {
 protected:
  terminal::StringOutput out_;
};

// The first column is 4 wide because of "Name", so "gw1" gets one space of fill plus the three
// that separate columns. "ID" is followed by three spaces only, although "12345" below it is
// wider, because the last column is not filled.
TEST_F(TableTest, DocumentedWidthsExample) {
  terminal::PrintableTable table(out_, {"Name", "ID"}, {});
  table.Add({"gw1", "12345"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "Name   ID   \n"
            "gw1    12345   \n");
}

// The second Print has no new rows and the header is already out, so the text must stay exactly as
// it was.
TEST_F(TableTest, HeaderAloneOnceAndNothingLater) {
  terminal::PrintableTable table(out_, {"Name", "ID"}, {});
  table.Print();
  EXPECT_EQ(out_.text(), "Name   ID   \n");
  table.Print();
  EXPECT_EQ(out_.text(), "Name   ID   \n");
}

// Widths come from headers and cells together: "Identifier" makes the first column 10 wide, so "x"
// is followed by 9 + 3 = 12 spaces, while "yy" widens the column headed "N" to 2.
TEST_F(TableTest, WideHeaderSetsTheWidth) {
  terminal::PrintableTable table(out_, {"Identifier", "N", "Last"}, {});
  table.Add({"x", "yy", "z"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "Identifier   N    Last   \n"
            "x            yy   z   \n");
}

// "Zürich" is 6 code points but 7 bytes, and "東京" is 2 code points but 6 bytes. With a width of 6,
// "東京" gets 4 + 3 = 7 spaces; counting bytes would shift the second column.
TEST_F(TableTest, MultiByteCellsArePaddedByCodePoints) {
  terminal::PrintableTable table(out_, {"City", "N"}, {});
  table.Add({"Zürich", "1"});
  table.Add({"東京", "2"});
  table.Add({"ab", "3"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "City     N   \n"
            "Zürich   1   \n"
            "東京       2   \n"
            "ab       3   \n");
}

TEST_F(TableTest, LaterPrintUsesWiderWidthsWithoutRepeatingTheHeader) {
  terminal::PrintableTable table(out_, {"Name", "ID"}, {});
  table.Add({"a", "1"});
  table.Print();
  EXPECT_EQ(out_.text(), "Name   ID   \na      1   \n");
  // Clearing the output leaves the table's own state alone, so what follows shows only what the
  // next Print adds: neither the header nor the row "a" comes back.
  out_.clear();
  table.Add({"longname", "2"});
  table.Print();
  EXPECT_EQ(out_.text(), "longname   2   \n");
  out_.clear();
  // "longname" made the column 8 wide, so "b" gets 7 + 3 = 10 spaces even though that row has
  // already been printed.
  table.Add({"b", "3"});
  table.Print();
  EXPECT_EQ(out_.text(), "b          3   \n") << "widths never shrink";
}

// A row with fewer cells than headers stops after its last cell and its three spaces; nothing is
// written for the missing columns.
TEST_F(TableTest, ShortRowEndsEarly) {
  terminal::PrintableTable table(out_, {"A", "B", "C"}, {});
  table.Add({"only"});
  table.Add({"x", "yy"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "A      B    C   \n"
            "only   \n"
            "x      yy   \n");
}

// Empty headers still take part in the layout: the first is filled to the width of "ab" and
// separated, 2 + 3 spaces, and the last adds its 3, which makes the line of 8 spaces.
TEST_F(TableTest, EmptyHeadersStillGiveAHeaderLine) {
  terminal::PrintableTable table(out_, {"", ""}, {});
  table.Add({"ab", "c"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "        \n"
            "ab   c   \n");
}

// Cells beyond the headers have no column width and get just the three spaces. "v" sits in the
// last headed column and is not filled to the 7 of "value-2", even though more cells follow it.
TEST_F(TableTest, ExtraCellsFollowTheLastColumnWithoutFill) {
  terminal::PrintableTable table(out_, {"Key", "Value"}, {});
  table.Add({"k", "v", "extra", "more"});
  table.Add({"longer-key", "value-2"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "Key          Value   \n"
            "k            v   extra   more   \n"
            "longer-key   value-2   \n");
}

// Without headers the header line is still written, as an empty line, and all cells count as extra
// ones.
TEST_F(TableTest, NoHeadersAtAll) {
  terminal::PrintableTable table(out_, {}, {});
  table.Add({"a", "b"});
  table.Print();
  EXPECT_EQ(out_.text(), "\na   b   \n");
}

// Rows collected beforehand (a listing's) are laid out with the added ones, in the order
// they came, under the widths of all of them.
TEST_F(TableTest, CollectedRowsJoinTheAddedOnes) {
  terminal::PrintableTable table(out_, {"Name", "N"}, {});
  table.Add({"first", "1"});
  terminal::RowStore rows;
  // A RowStore takes its cells one by one, and endRow marks where a row stops, so rows in one
  // store may differ in length, here 2 and 3 cells.
  for (const char* cell : {"Zürich-office", "2"}) rows.addCell(cell);
  rows.endRow();
  for (const char* cell : {"b", "3", "extra"}) rows.addCell(cell);
  rows.endRow();
  table.AddRows(std::move(rows));
  table.Add({"last", "44444"});
  table.Print();
  EXPECT_EQ(out_.text(),
            "Name            N   \n"
            "first           1   \n"
            "Zürich-office   2   \n"
            "b               3   extra   \n"
            "last            44444   \n");
}

// Cells of every length up to a few words, in rows enough to fill the row store's blocks
// and the table's own buffer many times: every line is whole, in order, with its fill.
TEST_F(TableTest, ManyRowsOfCellsOfEveryLength) {
  terminal::PrintableTable table(out_, {"A", "B", "C"}, {});
  terminal::RowStore rows;
  std::vector<std::array<std::string, 3>> cells;
  // The widths start at 1 for the one-letter headers. The cells are plain ASCII, so their byte
  // sizes equal their code point counts.
  size_t widths[3] = {1, 1, 1};
  for (size_t i = 0; i < 20000; ++i) {
    // The first cell runs from 0 to 70 characters and the third from 0 to 36, so empty cells occur
    // too. The row number in the middle makes a lost, repeated or misplaced row show up.
    std::array<std::string, 3> row = {std::string(i % 71, static_cast<char>('a' + i % 26)), std::to_string(i),
                                      std::string(i % 37, 'z')};
    for (size_t c = 0; c < 3; ++c) {
      rows.addCell(row[c]);
      widths[c] = std::max(widths[c], row[c].size());
    }
    rows.endRow();
    cells.push_back(row);
  }
  table.AddRows(std::move(rows));
  table.Print();
  // Rebuilds a line independently of the table: the first two cells are filled to width plus 3,
  // the third just gets three spaces, so widths[2] is never needed.
  auto line = [&widths](const std::array<std::string, 3>& row) {
    return row[0] + std::string(widths[0] - row[0].size() + 3, ' ') + row[1] +
           std::string(widths[1] - row[1].size() + 3, ' ') + row[2] + "   \n";
  };
  std::string expected = line({"A", "B", "C"});
  for (const auto& row : cells) expected += line(row);
  EXPECT_EQ(out_.text(), expected);
}

// Escape sequences must not count towards the width. The column "Kind" is 5 wide because of
// "ipsec", so "ike" gets 2 + 3 = 5 spaces whether it comes coloured or plain. The table itself
// colours the headers and the cells of the first column.
TEST(ColouredTableTest, ColouredAndPlainCellsGetTheSameFill) {
  terminal::StringOutput out;
  terminal::PrintableTable table(out, {"Name", "Kind", "N"}, kColored);
  table.Add({"r1", kColored.EntityNameColor("ike"), "1"});
  table.Add({"r2", "ike", "2"});
  table.Add({"r3", "ipsec", "3"});
  table.Print();
  const std::string h = "\x1b[1;38m";
  const std::string c = "\x1b[1;36m";
  const std::string r = "\x1b[0m";
  EXPECT_EQ(out.text(), h + "Name" + r + "   " + h + "Kind" + r + "    " + h + "N" + r + "   \n" + c + "r1" + r +
                            "     " + c + "ike" + r + "     1   \n" + c + "r2" + r + "     ike     2   \n" + c + "r3" +
                            r + "     ipsec   3   \n");
  EXPECT_EQ(terminal::Decolorize(out.text()),
            "Name   Kind    N   \n"
            "r1     ike     1   \n"
            "r2     ike     2   \n"
            "r3     ipsec   3   \n");
}

// An empty header is still wrapped in its colour and reset sequences, with the three spaces
// outside them.
TEST(ColouredTableTest, EmptyHeadersCarryColourSequences) {
  terminal::StringOutput out;
  terminal::PrintableTable table(out, {"", ""}, kColored);
  table.Print();
  EXPECT_EQ(out.text(), "\x1b[1;38m\x1b[0m   \x1b[1;38m\x1b[0m   \n");
}

TEST(UiTableTest, TableWritesToTheUisOutputAsItsPresentationSays) {
  for (bool colors : {false, true}) {
    SCOPED_TRACE(colors);
    terminal::StringOutput out;
    std::istringstream in;
    trace::NullLogger silent;
    auto ui = terminal::NewUI(in, -1, out, {.colors = colors}, silent);
    auto table = ui->NewTable({"Name", "ID"});
    table->Add({"gw1", "12345"});
    table->Print();
    EXPECT_EQ(terminal::Decolorize(out.text()), "Name   ID   \ngw1    12345   \n");
    // An escape character must be present exactly when colours are on; the check above, on the
    // text without colours, cannot tell the two apart.
    EXPECT_EQ(out.text().find('\x1b') != std::string::npos, colors) << out.text();
  }
}

}  // namespace
