/*
 * Checks how values are written as JSON: json::quoted for single strings and json::encodeIndented
 * for whole values. The tables fix the escapes and the number forms, the layout test fixes line
 * breaks and indentation, and the last test reads the output back. Many inputs come from
 * parseJson, so their numbers are doubles; others are built as integers to reach the integer
 * output.
 */
#include "json/encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/json_text.h"

namespace {

using testsupport::parseJson;

TEST(EncodeTest, StringEscapes) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "abc", R"("abc")"},
      {"markup characters", "<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other control characters", std::string("\x01\x08\x0c\x1f", 4), R"("\u0001\u0008\u000c\u001f")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"slash and DEL kept", "a/b\x7f", "\"a/b\x7f\""},
      {"non-ASCII kept as UTF-8", "Zürich 東京 😀", "\"Zürich 東京 😀\""},
      {"line and paragraph separators", "\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"invalid UTF-8",
       "a\xff\xfe"
       "b",
       R"("a\ufffd\ufffdb")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::quoted(c.in), c.want);
  }
}

TEST(EncodeTest, NumbersAsAnEncoderWritesThem) {
  struct Case {
    const char* name;
    json::Value value;
    const char* want;
  };
  // Doubles turn to an exponent at 1e21 and at 1e-7, so one million is written out in full.
  // Integers keep all digits: the largest uint64 would round to 18446744073709551616 as a double.
  // The smallest int64 is written as a subtraction because its digits alone don't fit a signed
  // literal.
  const Case cases[] = {
      {"decoded integer", parseJson("42"), "42"},
      {"decoded million", parseJson("1000000"), "1000000"},
      {"decoded 1e21", parseJson("1e21"), "1e+21"},
      {"decoded 1e-7", parseJson("1e-7"), "1e-7"},
      {"decoded fraction", parseJson("0.25"), "0.25"},
      {"decoded negative zero", parseJson("-0"), "-0"},
      {"integer held as such", json::Value(int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
      {"unsigned held as such", json::Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::encodeIndented(c.value), c.want);
  }
}

TEST(EncodeTest, IndentedLayout) {
  // The members are given out of order and come back sorted; empty lists and objects stay on one
  // line at any depth.
  json::Value v = parseJson(R"({"c":{"d":"x"},"a":[1,{}],"b":[],"e":null})");
  EXPECT_EQ(json::encodeIndented(v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": [],\n"
            "  \"c\": {\n"
            "    \"d\": \"x\"\n"
            "  },\n"
            "  \"e\": null\n"
            "}");
  EXPECT_EQ(json::encodeIndented(json::Value::object()), "{}");
  EXPECT_EQ(json::encodeIndented(json::Value::array()), "[]");
  EXPECT_EQ(json::encodeIndented(json::Value("s&")), R"("s\u0026")");
  EXPECT_EQ(json::encodeIndented(json::Value::array({json::Value::array()})), "[\n  []\n]");
}

TEST(EncodeTest, DecodingTheEncodedFormGivesTheSameValue) {
  json::Value v = parseJson(R"({"t":"<&>\u2028\n\"\\","n":[1.5,-0.001,1e300,null,true],"o":{"":{}}})");
  EXPECT_EQ(parseJson(json::encodeIndented(v)), v);
}

}  // namespace
