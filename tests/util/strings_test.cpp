/*
 * Checks the text helpers: splitting, replacing, trimming, comparing without regard to case,
 * decoding and building UTF-8, and parsing integers. Most tests run a table of inputs with their
 * exact results. The shared theme is that text is handled by code points, and that a malformed
 * byte is kept or reported and never makes a function skip valid text after it.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result has one segment more than there are separators: ".a.." has three dots and gives four
// segments, and an empty text gives a single empty one.
TEST(SplitTest, KeepsEmptySegments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(util::split("", '.'), V{""});
  // The extra parentheses are needed because the macro would otherwise take the commas inside the
  // braces as separators of its own arguments.
  EXPECT_EQ(util::split("1.0.2", '.'), (V{"1", "0", "2"}));
  EXPECT_EQ(util::split(".a..", '.'), (V{"", "a", "", ""}));
  EXPECT_EQ(util::split("no-separator", '.'), V{"no-separator"});
}

// The search goes on behind the inserted text, so "aaa" with "a" replaced by "aa" gives six
// letters and comes to an end. An empty search text changes nothing.
TEST(ReplaceAllTest, ReplacesEveryOccurrenceOnce) {
  EXPECT_EQ(util::replaceAll("a\\b\\\\c", "\\", "/"), "a/b//c");
  EXPECT_EQ(util::replaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(util::replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(util::replaceAll("abc", "z", "x"), "abc");
}

TEST(TrimSpaceTest, AsciiAndUnicodeSpaces) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // A lone A0 byte is not a no-break space, which is C2 A0 in UTF-8. It ends the trimming, so the
  // ordinary space before it is kept as well.
  const Case cases[] = {
      {"nothing to trim", "yes", "yes"},
      {"ASCII white space", " \t\r\n\v\fyes \r\n", "yes"},
      {"inner space kept", "  a b  ", "a b"},
      {"only spaces", " \t\n", ""},
      {"no-break space", "\xc2\xa0y\xc2\xa0", "y"},
      {"em space and ideographic space", "\xe2\x80\x83y\xe3\x80\x80", "y"},
      {"next line", "\xc2\x85y", "y"},
      {"multi-byte letters at the edges kept", "é東", "é東"},
      {"invalid byte at the end kept", "y \xa0", "y \xa0"},
      {"invalid byte at the start kept", "\xff y", "\xff y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(util::trimSpace(c.in), c.want);
  }
}

TEST(EqualFoldTest, SimpleCaseFolding) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool want;
  };
  // The awkward cases are those where a simple rule fails. × and ÷ lie 0x20 apart just as É and é
  // do, but are no letters. Ā is U+0100 and comes before its small letter on an even number, while
  // Ĺ is U+0139, an odd one, so ĺ (U+013A) must not pair with Ļ (U+013B).
  const Case cases[] = {
      {"same", "Cirrane", "Cirrane", true},
      {"ASCII capitals", "CIRRANE", "cirrane", true},
      {"mixed", "en_us", "EN_US", true},
      {"different length", "en", "en_US", false},
      {"different letters", "abc", "abd", false},
      {"Latin-1 letter", "ÉTÉ", "été", true},
      {"multiplication sign is no letter", "×", "÷", false},
      {"Latin Extended pair with capital first", "Ā", "ā", true},
      {"Latin Extended pair with capital second", "Ĺ", "ĺ", true},
      {"neighbours that are different letters", "ĺ", "Ļ", false},
      {"late Latin Extended pair", "Ź", "ź", true},
      {"late neighbours that are different letters", "ź", "Ż", false},
      {"capital Y with diaeresis pairs with the Latin-1 letter", "Ÿ", "ÿ", true},
      {"Greek", "ΑΘΗΝΑ", "αθηνα", true},
      {"Cyrillic", "МИР", "мир", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(util::equalFold(c.a, c.b), c.want);
    // Folding has to be symmetric, so each pair is also compared the other way round.
    EXPECT_EQ(util::equalFold(c.b, c.a), c.want);
  }
}

// Advancing by a single byte lets decoding resume as early as possible: after the bad C3 in
// "\xc3(" the bracket is still read as a character of its own. Overlong forms, surrogates such as
// ED A0 80 (U+D800) and F4 90 80 80 (U+110000) are rejected although their bytes have the right
// shape.
TEST(DecodeUtf8Test, InvalidSequencesGiveReplacementAndAdvanceOneByte) {
  struct Case {
    const char* name;
    std::string in;
    char32_t want;
    size_t advance;
    bool valid;
  };
  const Case cases[] = {
      {"ASCII", "a", U'a', 1, true},
      {"two bytes", "é", U'é', 2, true},
      {"three bytes", "東", U'東', 3, true},
      {"four bytes", "😀", U'😀', 4, true},
      {"overlong two-byte form", "\xc0\x80", 0xFFFD, 1, false},
      {"overlong three-byte form", "\xe0\x80\x80", 0xFFFD, 1, false},
      {"encoded surrogate", "\xed\xa0\x80", 0xFFFD, 1, false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0xFFFD, 1, false},
      {"truncated sequence", "\xe2\x82", 0xFFFD, 1, false},
      {"lone continuation byte", "\x80", 0xFFFD, 1, false},
      {"bad continuation", "\xc3(", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t i = 0;
    // Starts as the opposite of the expected value, so the check fails if decodeUtf8 leaves the
    // flag untouched.
    bool valid = !c.valid;
    EXPECT_EQ(util::decodeUtf8(c.in, i, &valid), c.want);
    EXPECT_EQ(i, c.advance);
    EXPECT_EQ(valid, c.valid);
  }
}

// The four characters take 1, 2, 3 and 4 bytes, so each encoded length is written once and the 10
// bytes count as 4 code points.
TEST(Utf8Test, AppendAndCount) {
  std::string s;
  for (char32_t cp : {U'a', U'é', U'東', U'😀'}) util::appendUtf8(s, cp);
  EXPECT_EQ(s, "aé東😀");
  EXPECT_EQ(util::countCodePoints(s), 4u);
  EXPECT_EQ(util::countCodePoints(""), 0u);
  // Every invalid byte counts as one replacement character.
  EXPECT_EQ(util::countCodePoints("a\xff\xfe"), 3u);
}

// The whole text must be one decimal number with at most a sign in front: no spaces, fraction,
// exponent, prefix or digit separator. Leading zeros do not mean octal. Numbers just outside the
// range give no value instead of wrapping or being clamped.
TEST(ParseInt64Test, WholeDecimalNumbersInRange) {
  struct Case {
    const char* in;
    bool ok;
    long long want;
  };
  // The smallest value is written as -9223372036854775807LL - 1 because its magnitude does not fit
  // in a long long literal.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"+42", true, 42},
      {"-42", true, -42},
      {"007", true, 7},
      {"9223372036854775807", true, 9223372036854775807LL},
      {"-9223372036854775808", true, -9223372036854775807LL - 1},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"0x10", false, 0},
      {"1_000", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::optional<long long> got = util::parseInt64(c.in);
    EXPECT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
