/*
 * Pins down what json::decode accepts, what it puts in its target and the exact text of its
 * errors. A decode returns a util::Error that tests as true on failure; on success the target
 * holds the value. Several tests walk a table of JSON texts, decode each row into a fresh value
 * and compare the outcome, with a trace naming the row that failed. The depth, duplicate and order
 * tests use json::OrderedValue too, which keeps members as written. The last test compares long
 * strings with the result of decoding the same bytes alone.
 */
#include "json/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The innermost array is empty, so the number of opening brackets is exactly the depth: 3 gives
// "[[[]]]".
std::string nestedArrays(int depth) {
  return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// The innermost "{}" is a level of its own, so the loop adds only depth - 1 levels around it: 3
// gives {"a":{"a":{}}}. The depth must be at least 1, or the count of closing braces would wrap to
// a huge size.
std::string nestedObjects(int depth) {
  std::string s;
  for (int i = 1; i < depth; ++i) s += "{\"a\":";
  s += "{}";
  s += std::string(static_cast<size_t>(depth - 1), '}');
  return s;
}

TEST(DecodeTest, SyntaxErrorTexts) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // Input that merely stops too early gets this one text wherever the cut falls: between tokens,
  // in a string, in a literal or in a number.
  const std::string eof = "unexpected end of JSON input";
  // Some rows show where a token ends. A number starting with 0 is complete after that digit, so
  // in "01" the 1 counts as data after the top-level value. A byte above ASCII is shown as the
  // character with that code, so 0xff appears as U+00FF. In the last row the range error comes
  // first in the text, yet the syntax error after it is the one reported.
  const Case cases[] = {
      {"empty input", "", eof},
      {"only white space", " \t\r\n", eof},
      {"object cut after colon", R"({"a":)", eof},
      {"object cut after value", R"({"a":1)", eof},
      {"object cut after comma", R"({"a":1,)", eof},
      {"object cut after key", R"({"a")", eof},
      {"array cut", "[1,2", eof},
      {"open bracket only", "[", eof},
      {"string cut", R"("abc)", eof},
      {"string cut in escape", R"("a\)", eof},
      {"string cut in unicode escape", R"("\u12)", eof},
      {"literal cut", "tru", eof},
      {"lone minus", "-", eof},
      {"number cut after point", "1.", eof},
      {"number cut after exponent", "1e", eof},
      {"number cut after exponent sign", "1e+", eof},
      {"unknown start", "x", "invalid character 'x' looking for beginning of value"},
      {"plus sign", "+1", "invalid character '+' looking for beginning of value"},
      {"leading point", ".5", "invalid character '.' looking for beginning of value"},
      {"single quotes", "'a'", "invalid character '\\'' looking for beginning of value"},
      {"NaN", "NaN", "invalid character 'N' looking for beginning of value"},
      {"form feed is no white space", "\f1", "invalid character '\\f' looking for beginning of value"},
      {"byte above ASCII", "\xff", "invalid character 'ÿ' looking for beginning of value"},
      {"no-break space byte", "\xa0", "invalid character '\\u00a0' looking for beginning of value"},
      {"trailing comma in array", "[1,]", "invalid character ']' looking for beginning of value"},
      {"trailing comma in object", R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"unquoted key", "{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"missing colon", R"({"a" 1})", "invalid character '1' after object key"},
      {"missing comma in object", R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {"missing comma in array", "[1 2]", "invalid character '2' after array element"},
      {"letter after number in array", "[1x]", "invalid character 'x' after array element"},
      {"second top-level value", "{} x", "invalid character 'x' after top-level value"},
      {"leading zero", "01", "invalid character '1' after top-level value"},
      {"wrong literal letter", "trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"wrong null letter", "nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"wrong false letter", "fals", eof},
      {"minus without digit", "-x", "invalid character 'x' in numeric literal"},
      {"point without digit", "1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"exponent without digit", "1ex", "invalid character 'x' in exponent of numeric literal"},
      {"unknown escape", R"("a\x")", "invalid character 'x' in string escape code"},
      {"bad unicode escape", R"("\u12G4")", "invalid character 'G' in \\u hexadecimal character escape"},
      {"quote ends unicode escape", R"("\u12")", "invalid character '\"' in \\u hexadecimal character escape"},
      {"raw line end in string", "\"a\nb\"", "invalid character '\\n' in string literal"},
      {"raw tab in string", "\"a\tb\"", "invalid character '\\t' in string literal"},
      {"syntax error wins over a huge number", "[1e400, x]", "invalid character 'x' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a number rather than null, so that a decode which clears its target before
    // failing is noticed.
    json::Value out = 5;
    util::Error err = json::decode(c.in, out);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.want);
    EXPECT_EQ(out, json::Value(5)) << "a failed decode must leave the target alone";
  }
}

TEST(DecodeTest, DepthLimitIs512) {
  // Both pairs have the same type, as the name decays to a plain char pointer and both builders
  // share one signature; the list in the loop needs that.
  for (const auto& [kind, make] : {std::pair{"arrays", &nestedArrays}, std::pair{"objects", &nestedObjects}}) {
    SCOPED_TRACE(kind);
    json::Value v;
    EXPECT_FALSE(json::decode(make(512), v));
    util::Error err = json::decode(make(513), v);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "exceeded max depth");
    // The limit has to hold for both value types, so the same two depths are tried again with the
    // ordered one.
    json::OrderedValue ov;
    EXPECT_FALSE(json::decode(make(512), ov));
    EXPECT_TRUE(json::decode(make(513), ov));
  }
  // Far beyond the limit must fail the same way, without exhausting the stack.
  json::Value v;
  EXPECT_EQ(json::decode(nestedArrays(200000), v).text(), "exceeded max depth");
  // Nothing closes these brackets, so the depth error must be raised while reading downwards; a
  // decoder that went on to the end would report the unexpected end of input instead.
  EXPECT_EQ(json::decode(std::string(200000, '['), v).text(), "exceeded max depth");
}

// Each round opens an array and an object, so 256 rounds make 512 levels. Counting the two kinds
// apart would see 256 of each and let the 513th level through.
TEST(DecodeTest, MixedNestingCountsEveryLevel) {
  std::string doc;
  for (int i = 0; i < 256; ++i) doc += "[{\"k\":";
  doc += "1";
  for (int i = 0; i < 256; ++i) doc += "}]";
  json::Value v;
  EXPECT_FALSE(json::decode(doc, v)) << "512 levels are allowed";
  EXPECT_TRUE(json::decode("[" + doc + "]", v)) << "513 levels are not";
}

TEST(DecodeTest, AllNumbersAreDoubles) {
  struct Case {
    const char* in;
    double want;
  };
  // Whole numbers become doubles too, so long ones lose digits. 999999999999999 has 15 digits and
  // lies below 2^53, where each integer is exact; 9999999999999999 lies above it, where doubles
  // are 2 apart, and rounds to 1e16. 9007199254740993 is 2^53 + 1, halfway between two doubles,
  // and goes to the even one, 2^53.
  const Case cases[] = {
      {"1", 1.0},
      {"-0", -0.0},
      {"0.5", 0.5},
      {"1E3", 1000.0},
      {"1e-2", 0.01},
      {"999999999999999", 999999999999999.0},  // the longest whole number read digit by digit
      {"-999999999999999", -999999999999999.0},
      {"9999999999999999", 1e16},  // one digit more: rounded like a double
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"9007199254740993", 9007199254740992.0},  // beyond 2^53: rounded like a double
      {"18446744073709551616", 18446744073709551616.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0.0},  // underflow reads as zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    json::Value v;
    ASSERT_FALSE(json::decode(c.in, v));
    EXPECT_TRUE(v.is_number_float());
    // Compared without tolerance: the result must be the very double the compiler makes of the
    // expected literal.
    EXPECT_EQ(v.get<double>(), c.want);
  }
  // The table can't prove the sign, because -0.0 == 0.0 holds; only the sign bit tells them apart.
  json::Value negZero;
  ASSERT_FALSE(json::decode("-0", negZero));
  EXPECT_TRUE(std::signbit(negZero.get<double>()));
}

// The error quotes the number as written, sign included, and names the first one that is too
// large: 2e999, not 3e999. Numbers too small for a double are no error; they become zero.
TEST(DecodeTest, NumberTooLargeForADoubleIsAnError) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"1e400", "number 1e400 is out of range"},
      {"-1e400", "number -1e400 is out of range"},
      {"[1, 2e999, 3e999]", "number 2e999 is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    json::Value v = "unchanged";
    util::Error err = json::decode(c.in, v);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), c.want);
    EXPECT_EQ(v, json::Value("unchanged"));
  }
}

// Broken UTF-8 doesn't fail the decode. Each byte that belongs to no valid sequence turns into one
// U+FFFD, so the three bytes of an encoded surrogate give three and a two-byte stump gives two. An
// unpaired surrogate escape gives one, and the text after it is still read.
TEST(DecodeTest, InvalidUtf8BecomesReplacementCharacter) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const std::string fffd = "\xef\xbf\xbd";
  // The literal with the bad byte is split before the b, since b is a hex digit and would
  // otherwise become part of the \xff escape. The expected text with a NUL needs its explicit
  // length, or it would end at the NUL.
  const Case cases[] = {
      {"valid multi-byte kept", "\"Zürich 東京 😀\"", "Zürich 東京 😀"},
      {"one bad byte",
       "\"a\xff"
       "b\"",
       "a" + fffd + "b"},
      {"each bad byte replaced", "\"\xfe\xff\"", fffd + fffd},
      {"encoded surrogate", "\"\xed\xa0\x80\"", fffd + fffd + fffd},
      {"truncated sequence before the quote", "\"\xe2\x82\"", fffd + fffd},
      {"escaped pair", R"("\ud83d\ude00")", "😀"},
      {"lone high surrogate escape", R"("\ud800x")", fffd + "x"},
      {"high surrogate followed by a non-surrogate escape", R"("\ud800\u0041")", fffd + "A"},
      {"lone low surrogate escape", R"("\udc00")", fffd},
      {"escaped NUL", R"("a\u0000b")", std::string("a\0b", 3)},
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::Value v;
    util::Error err = json::decode(c.in, v);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(v.get<std::string>(), c.want);
  }
  // Member names are repaired in the same way as values.
  json::Value obj;
  ASSERT_FALSE(json::decode("{\"k\xff\":1}", obj));
  EXPECT_TRUE(obj.contains("k" + fffd));
}

// The later value replaces the earlier one whole, even when the kind changes: "b" goes from an
// object to a text. The size shows that no second entry is kept.
TEST(DecodeTest, LaterDuplicateMemberWins) {
  json::Value v;
  ASSERT_FALSE(json::decode(R"({"a":1,"b":{"x":1},"a":2,"b":"s"})", v));
  EXPECT_EQ(v["a"], json::Value(2.0));
  EXPECT_EQ(v["b"], json::Value("s"));
  EXPECT_EQ(v.size(), 2u);

  json::OrderedValue ov;
  ASSERT_FALSE(json::decode(R"({"z":1,"a":2,"z":3})", ov));
  EXPECT_EQ(ov["z"], json::OrderedValue(3.0));
  EXPECT_EQ(ov.size(), 2u);
}

// The names are deliberately out of alphabetical order: a container sorting its keys would give a,
// m, z here and b before y in the nested object.
TEST(DecodeTest, OrderedValueKeepsDocumentOrder) {
  json::OrderedValue ov;
  ASSERT_FALSE(json::decode(R"({"z":1,"a":{"y":1,"b":2},"m":[]})", ov));
  std::vector<std::string> keys;
  for (auto it = ov.begin(); it != ov.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(ov["a"].begin().key(), "y");
}

// One value is reused throughout, so each successful decode must also replace what the previous
// one left there.
TEST(DecodeTest, TopLevelScalarsAndWhiteSpace) {
  json::Value v;
  ASSERT_FALSE(json::decode(" \r\n\t\"x\" \n", v));
  EXPECT_EQ(v, json::Value("x"));
  ASSERT_FALSE(json::decode("null", v));
  EXPECT_TRUE(v.is_null());
  ASSERT_FALSE(json::decode("false", v));
  EXPECT_EQ(v, json::Value(false));
  ASSERT_FALSE(json::decode(" [ ] ", v));
  EXPECT_TRUE(v.is_array() && v.empty());
  // An empty member name is a valid key.
  ASSERT_FALSE(json::decode(R"({ "" : { } })", v));
  EXPECT_TRUE(v.contains("") && v[""].is_object());
}

// Strings are scanned many bytes at a time: whatever byte ends a run (a quote, a
// backslash, a control character, a byte above 0x7F) is found wherever it falls in a long
// string, and read as in a short one.
TEST(DecodeTest, EveryKindOfByteIsFoundAnywhereInALongString) {
  struct Kind {
    const char* name;
    std::string raw;        // as written in the string
    std::string shortText;  // the string of it alone, read byte by byte
  };
  const Kind kinds[] = {
      {"escape", "\\n", "\"\\n\""},
      {"escaped quote", "\\\"", "\"\\\"\""},
      {"unicode escape", "\\u00e9", "\"\\u00e9\""},
      {"two-byte UTF-8", "\xc3\xa9", "\"\xc3\xa9\""},
      {"broken UTF-8", "\xff", "\"\xff\""},
      {"control character", "\x01", "\"\x01\""},
      {"line feed", "\n", "\"\n\""},
      {"DEL is no control", "\x7f", "\"\x7f\""},
  };
  for (const auto& kind : kinds) {
    json::Value alone;
    // Decoding the kind alone gives the reference, both for the text and for the error. Kinds that
    // must be refused, such as the raw line feed, leave a non-empty error here.
    std::string aloneErr = json::decode(kind.shortText, alone).text();
    // The lengths lie just below, at and above 16 and 32, where reading in blocks would switch to
    // the next block or to the remaining bytes; 40 leaves a tail of 8 after 32.
    for (size_t length : {15, 16, 17, 31, 32, 33, 40}) {
      // The upper bound is included, which puts the special byte directly before the closing
      // quote.
      for (size_t at = 0; at <= length; ++at) {
        SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at) + " of " + std::to_string(length));
        // With at = 2 and length = 15 this is two a, the raw bytes and 13 b. As b is a hex digit,
        // it would also expose a unicode escape that reads more than its four digits.
        std::string text = "\"" + std::string(at, 'a') + kind.raw + std::string(length - at, 'b') + "\"";
        json::Value got;
        std::string err = json::decode(text, got).text();
        // The error texts name no position, so they must be equal wherever the byte stands.
        ASSERT_EQ(err, aloneErr);
        if (!err.empty()) continue;
        ASSERT_EQ(got.get<std::string>(),
                  std::string(at, 'a') + alone.get<std::string>() + std::string(length - at, 'b'));
      }
    }
  }
}

}  // namespace
