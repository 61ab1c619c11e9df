#include "vpn/secret_spellings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vpn::DecodedByte;
using vpn::Encoding;

// The text through one decoder, each byte given as the stretch of the text it came from.
struct Decoded {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> from;
};

Decoded decode(Encoding encoding, const std::string& text) {
  vpn::StreamDecoder decoder(encoding);
  Decoded out;
  auto emit = [&out](const DecodedByte& b) {
    out.bytes += b.byte;
    out.from.emplace_back(b.begin, b.end);
  };
  for (size_t i = 0; i < text.size(); ++i) decoder.feed(DecodedByte{text[i], i, i + 1}, emit);
  decoder.finish(emit);
  return out;
}

struct DecodeCase {
  const char* name;
  Encoding encoding;
  std::string text;
  std::string decoded;
};

class SpellingDecoder : public ::testing::TestWithParam<DecodeCase> {};

// Every escape of the encoding is undone, both hex cases; anything that is no complete
// escape reads as written, however it ends.
TEST_P(SpellingDecoder, UndoesItsEncodingOnly) {
  EXPECT_EQ(decode(GetParam().encoding, GetParam().text).bytes, GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, SpellingDecoder,
    ::testing::Values(
        DecodeCase{"JsonShortForms", Encoding::JsonString, R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
        DecodeCase{"JsonHexEitherCase", Encoding::JsonString, R"(\u00e9\u00E9\u6771\u0000)",
                   std::string("\xC3\xA9\xC3\xA9\xE6\x9D\xB1") + '\0'},
        DecodeCase{"JsonSurrogatePair", Encoding::JsonString, R"(\ud83d\uDE00)", "\xF0\x9F\x98\x80"},
        DecodeCase{"JsonLoneHalvesAsWritten", Encoding::JsonString, R"(\ud800x\udc00\ud800\u0041)",
                   R"(\ud800x\udc00\ud800A)"},
        DecodeCase{"JsonHighHalfThenNoLowHalf", Encoding::JsonString, R"(\ud800\n\ud800\ud800)",
                   "\\ud800\n\\ud800\\ud800"},
        DecodeCase{"JsonBrokenEscapes", Encoding::JsonString, R"(\x \u12 \u12G4 \)", R"(\x \u12 \u12G4 \)"},
        DecodeCase{"JsonBackslashBeforeAnEscape", Encoding::JsonString, R"(\\u0041\\\u0041)", R"(\u0041\A)"},
        DecodeCase{"JsonLeavesPercentAndPlus", Encoding::JsonString, "a%41+b", "a%41+b"},
        DecodeCase{"PercentEitherCase", Encoding::Percent, "%2f%2F%c3%A9%25", "//\xC3\xA9%"},
        DecodeCase{"PercentBroken", Encoding::Percent, "%G1 %4 100% %", "%G1 %4 100% %"},
        DecodeCase{"PercentLeavesPlusAndBackslash", Encoding::Percent, "a+b\\u0041", "a+b\\u0041"},
        DecodeCase{"PercentTakesOneLayerOnly", Encoding::Percent, "%252F", "%2F"},
        DecodeCase{"FormBlanksAndEscapes", Encoding::Form, "pass%2Fword+2024++%2b", "pass/word 2024  +"},
        DecodeCase{"FormBroken", Encoding::Form, "%+%2", "% %2"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// A decoded byte comes from the whole escape that stands for it; bytes of one escape
// share it.
TEST(SpellingDecoder, EachByteKnowsTheEscapeItCameFrom) {
  const Decoded d = decode(Encoding::JsonString, R"(a\u00e9\/\ud83d\ude00\x)");
  EXPECT_EQ(d.bytes, "a\xC3\xA9/\xF0\x9F\x98\x80\\x");
  const std::vector<std::pair<size_t, size_t>> from = {{0, 1},  {1, 7},  {1, 7},  {7, 9},   {9, 21},
                                                       {9, 21}, {9, 21}, {9, 21}, {21, 22}, {22, 23}};
  EXPECT_EQ(d.from, from);
}

std::vector<std::pair<size_t, size_t>> spans(const std::string& text, const std::vector<std::string>& secrets) {
  std::vector<vpn::SecretPattern> patterns;
  for (const auto& s : secrets) patterns.push_back(vpn::makeSecretPattern(s));
  std::vector<std::pair<size_t, size_t>> out;
  for (const auto& span : vpn::findSpellings(text, patterns)) out.emplace_back(span.begin, span.end);
  return out;
}

// The stretch found is every byte of text that stands for a byte of the secret, at any
// layer: an escape at its edge that also stands for a byte beside the secret is taken
// whole, since half an escape cannot be shown.
TEST(SecretSpellings, StretchTakesWholeEscapesAtItsEdges) {
  using Spans = std::vector<std::pair<size_t, size_t>>;
  // The secret ends with the first byte of a two-byte letter written "\u00e9".
  EXPECT_EQ(spans(R"(xkey-\u00e9y)", {"key-\xC3"}), (Spans{{1, 11}}));
  // It starts with the last byte of that letter, under a percent layer too.
  EXPECT_EQ(spans(R"(x%5Cu00e9-keyy)", {"\xA9-key"}), (Spans{{1, 13}}));
  // A four-byte letter as a surrogate pair, the secret holding its first two bytes.
  EXPECT_EQ(spans(R"(ab\ud83d\ude00!)", {"ab\xF0\x9F"}), (Spans{{0, 14}}));
  // An escape that only touches the secret stays.
  EXPECT_EQ(spans(R"(\u0041keys\u0041)", {"keys"}), (Spans{{6, 10}}));
}

// Three layers are read, in any order; a fourth is not.
TEST(SecretSpellings, UpToThreeLayersInAnyOrder) {
  using Spans = std::vector<std::pair<size_t, size_t>>;
  const std::string secret = "a/b c";
  EXPECT_EQ(spans("a%2Fb+c", {secret}), (Spans{{0, 7}}));                // form
  EXPECT_EQ(spans(R"(a\u00252Fb%2Bc)", {secret}), (Spans{{0, 14}}));     // read as JSON, percent, form
  EXPECT_EQ(spans(R"(a%5Cu002Fb\u002Bc)", {secret}), (Spans{{0, 17}}));  // read as percent, JSON, form
  EXPECT_EQ(spans("a%25252Fb c", {secret}), (Spans{{0, 11}}));           // percent three times
  EXPECT_EQ(spans("a%2525252Fb c", {secret}), Spans{});                  // four times
}

// Long texts: what the tree reads after a stretch of plain text, and across the point
// where it goes back to sleep.
TEST(SecretSpellings, FoundAnywhereInALongText) {
  using Spans = std::vector<std::pair<size_t, size_t>>;
  const std::string secret = "S3cr3t/K3y";
  const std::string spelled = R"(S3cr3t\/K3y)";
  const std::string plain(5000, 'x');
  std::string text = plain + "\\n" + plain + spelled + plain + spelled + "%41" + plain + secret;
  const size_t first = plain.size() * 2 + 2;
  const size_t second = first + spelled.size() + plain.size();
  const size_t third = second + spelled.size() + 3 + plain.size();
  EXPECT_EQ(spans(text, {secret}),
            (Spans{{first, first + spelled.size()}, {second, second + spelled.size()}, {third, third + 10}}));
  // A secret that begins before the first escape and ends after it.
  EXPECT_EQ(spans(plain + "S3cr3t%2FK3y" + plain, {secret}), (Spans{{5000, 5012}}));
}

}  // namespace
