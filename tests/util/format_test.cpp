/*
 * Checks the formatter behind the program's messages and the quoting of text in them. Sprintf
 * replaces the verbs of a pattern with a list of mixed arguments, and Quote puts a text in double
 * quotes and escapes what would not be visible. Both are checked through tables of inputs and
 * exact results, and a separate test covers patterns that do not fit their arguments.
 */
#include "util/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using util::Quote;
using util::Sprintf;

TEST(SprintfTest, VerbsAndArguments) {
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  };
  // The calls run while this table is being built, before the first comparison, so the loop merely
  // compares finished texts under the name of their case.
  const Case cases[] = {
      {"no verbs", Sprintf("plain text"), "plain text"},
      {"text verb", Sprintf("a %s b", {"x"}), "a x b"},
      {"value verb with a text", Sprintf("%v", {"y"}), "y"},
      {"value verb with an integer", Sprintf("%v", {42}), "42"},
      {"decimal verb", Sprintf("%d items", {-7}), "-7 items"},
      {"large integer", Sprintf("%d", {9223372036854775807LL}), "9223372036854775807"},
      {"flag", Sprintf("%v/%v", {true, false}), "true/false"},
      {"double in its shortest form", Sprintf("%v", {0.5}), "0.5"},
      {"large double in exponent form", Sprintf("%v", {1e6}), "1e+06"},
      {"quoted verb", Sprintf("Read %q: %v", {"a\"b", "bad"}), "Read \"a\\\"b\": bad"},
      {"literal per-cent sign", Sprintf("100%% done"), "100% done"},
      {"per-cent sign inside an argument is not a verb", Sprintf("%s", {"50%s %d"}), "50%s %d"},
      {"multi-byte text kept", Sprintf("Zürich %s", {"東京"}), "Zürich 東京"},
      {"several arguments in order", Sprintf("%s=%d (%v)", {"n", 3, "ok"}), "n=3 (ok)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

// A pattern that does not fit its arguments must show the mismatch instead of crashing
// or silently dropping text.
TEST(SprintfTest, MismatchedArgumentsAreVisible) {
  EXPECT_EQ(Sprintf("a %s b %d", {"x"}), "a x b %!d(MISSING)");
  EXPECT_EQ(Sprintf("%s"), "%!s(MISSING)");
  EXPECT_EQ(Sprintf("%s", {"a", "b", 3}), "a%!(EXTRA b, 3)");
  EXPECT_EQ(Sprintf("no verbs", {"left"}), "no verbs%!(EXTRA left)");
  EXPECT_EQ(Sprintf("50%"), "50%!(NOVERB)");
  std::string wrongKind = Sprintf("%d", {"text"});
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the prefix. The rest of the text is left open except that it must contain the argument.
  EXPECT_EQ(wrongKind.rfind("%!d(", 0), 0u) << wrongKind;
  EXPECT_NE(wrongKind.find("text"), std::string::npos) << wrongKind;
}

TEST(QuoteTest, EscapesWhatIsNotPrintable) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "i18n/resources/en_US.all.json", R"("i18n/resources/en_US.all.json")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other control character", std::string("\x01", 1), R"("\x01")"},
      {"NUL", std::string("a\0b", 3), R"("a\x00b")"},
      {"DEL", "\x7f", R"("\x7f")"},
      {"printable non-ASCII kept", "héllo 東京 😀", "\"héllo 東京 😀\""},
      {"invalid UTF-8 byte by byte", "a\xff\xfe", R"("a\xff\xfe")"},
      {"C1 control", "\xc2\x85", R"("\u0085")"},
      {"line separator", "\xe2\x80\xa8", R"("\u2028")"},
      {"byte order mark", "\xef\xbb\xbf", R"("\ufeff")"},
      {"private use", "\xee\x80\x80", R"("\ue000")"},
      {"no-break space", "\xc2\xa0", R"("\u00a0")"},
      {"ideographic space", "\xe3\x80\x80", R"("\u3000")"},
      {"ASCII space kept", "a b", R"("a b")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

}  // namespace
