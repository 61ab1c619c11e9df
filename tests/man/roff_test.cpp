/*
 * Compares whole roff strings with those expected for plain text and for Markdown cells, so that
 * groff shows the characters that were written and takes none of them as a request or an escape.
 */
#include "roff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace manual {
namespace {

struct Case {
  const char* label;
  std::string input;
  std::string expected;
};

TEST(RoffTest, TextIsShownAsWritten) {
  // In the last case the byte C3 lacks its second byte and becomes one replacement character,
  // while the z after it is kept. The cut-off E2 80 gives two, one for each byte.
  const std::vector<Case> cases = {
      {"plain words", "list all gateways", "list all gateways"},
      {"dashes render as the ASCII hyphen-minus", "-service-endpoint", "\\-service\\-endpoint"},
      {"a backslash is not an escape", "C:\\path", "C:\\epath"},
      {"quotes and accents keep their ASCII form", "'CIRRANE_TRACE' `x` ^ ~",
       "\\(aqCIRRANE_TRACE\\(aq \\(gax\\(ga \\(ha \\(ti"},
      {"a dot at the start cannot start a request", ".cirrane/", "\\&.cirrane/"},
      {"a dot after a line end neither", "a\n.b", "a\n\\&.b"},
      {"a dot inside a line stays", "1.5.2", "1.5.2"},
      {"an apostrophe at the start cannot start a request", "'x", "\\(aqx"},
      {"double quotes stay", "[\"10.0.0.0/8\"]", "[\"10.0.0.0/8\"]"},
      {"characters beyond ASCII by code point", "gr\xc3\xbc\xc3\x9f \xe2\x80\x94 \xf0\x9f\x94\x92",
       "gr\\[u00FC]\\[u00DF] \\[u2014] \\[u1F512]"},
      {"a broken sequence is the replacement character", "a\xc3z \xe2\x80", "a\\[uFFFD]z \\[uFFFD]\\[uFFFD]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roffText(c.input), c.expected) << c.label;
  }
}

TEST(RoffTest, MarkdownCellsSetCodeInBold) {
  // In the second case the dot gets its \& guard although the cell does not start with it: it is
  // the first character inside the code span. The regular font returns after each span, even one
  // that is not closed.
  const std::vector<Case> cases = {
      {"a code span", "`CF_HOME`", "\\fBCF_HOME\\fR"},
      {"code among words", "holds `.cf/` (default: `HOME`)", "holds \\fB\\&.cf/\\fR (default: \\fBHOME\\fR)"},
      {"an escaped bar", "a \\| b", "a | b"},
      {"an unclosed span ends in the regular font", "`x", "\\fBx\\fR"},
      {"escapes inside code", "`-pd`", "\\fB\\-pd\\fR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roffFromMarkdown(c.input), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace manual
