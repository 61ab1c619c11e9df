/*
 * Reads tables out of a small README text and checks which rows belong to a heading, and which
 * headings or tables count as missing.
 */
#include "readme_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace manual {
namespace {

const std::string kReadme =
    "# Title\n"
    "\n"
    "## Files\n"
    "\n"
    "Some words first.\n"
    "\n"
    "| File | Use |\n"
    "|---|---|\n"
    "| `a.json` | the first \\| with a bar |\n"
    "|  b  |c|\n"
    "\n"
    "| Other | Table |\n"
    "|---|---|\n"
    "| x | y |\n"
    "\n"
    "## Empty\n"
    "\n"
    "No table here.\n"
    "\n"
    "## Later\n"
    "\n"
    "| A | B |\n"
    "|---|---|\n"
    "| later | row |\n";

TEST(ReadmeTablesTest, TakesTheBodyRowsOfTheFirstTableUnderTheHeading) {
  auto rows = readmeTable(kReadme, "## Files");
  ASSERT_FALSE(rows.err) << rows.err.text();
  // Cells lose the blanks around them but keep their Markdown: the backticks and the escaped bar
  // are still there, and that bar does not split the cell. The header row, the dashes and the
  // second table under the same heading are left out.
  const TableRows expected = {{"`a.json`", "the first \\| with a bar"}, {"b", "c"}};
  EXPECT_EQ(rows.value, expected);
}

TEST(ReadmeTablesTest, AMissingHeadingOrTableIsAnError) {
  EXPECT_NE(readmeTable(kReadme, "## Exit status").err.text().find("no heading \"## Exit status\""), std::string::npos);
  EXPECT_NE(readmeTable(kReadme, "## Empty").err.text().find("no table under \"## Empty\""), std::string::npos)
      << "the table of a later section does not count";
  // "## Fil" is only the start of "## Files", so a prefix match would wrongly find that table.
  EXPECT_TRUE(readmeTable(kReadme, "## Fil").err) << "the heading is matched whole";
  EXPECT_TRUE(readmeTable("## T\n\n| A | B |\n|---|---|\n", "## T").err) << "a table without rows";
}

}  // namespace
}  // namespace manual
