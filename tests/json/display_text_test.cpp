/*
 * Checks the plain text form of JSON values: strings without quotes, null as <nil>, lists in
 * square brackets with spaces between elements, and objects as map[...] with their members sorted
 * by key. The form can be made from a value, with displayText or appendDisplayText, or straight
 * from JSON text with appendDisplayTextOfJson. The tests fix the form for values first and then
 * require the route from text to give the same bytes as decoding followed by displayText.
 */
#include "json/display_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/json_text.h"

namespace {

using testsupport::parseJson;

TEST(DisplayTextTest, TextFormOfDecodedValues) {
  struct Case {
    const char* name;
    const char* json;
    const char* want;
  };
  // Numbers switch to an exponent from seven whole digits on: 123456 stays, 1000000 becomes 1e+06.
  // The form can't be read back: the two elements "a b" and "c" show as [a b c].
  const Case cases[] = {
      {"text without quotes", R"("office <1>")", "office <1>"},
      {"empty text", R"("")", ""},
      {"null", "null", "<nil>"},
      {"flags", "[true,false]", "[true false]"},
      {"integer", "1", "1"},
      {"six digits", "123456", "123456"},
      {"one million", "1000000", "1e+06"},
      {"seven digits", "1234567", "1.234567e+06"},
      {"fraction", "0.5", "0.5"},
      {"small fraction", "0.00001", "1e-05"},
      {"negative zero", "-0", "-0"},
      {"list", R"(["a","b"])", "[a b]"},
      {"empty list", "[]", "[]"},
      {"list with null", "[1,null]", "[1 <nil>]"},
      {"object", R"({"k":"v"})", "map[k:v]"},
      {"empty object", "{}", "map[]"},
      {"members by key", R"({"b":1,"a":[1,null]})", "map[a:[1 <nil>] b:1]"},
      {"nested object", R"({"x":{"y":"z"},"l":[{"m":3600}]})", "map[l:[map[m:3600]] x:map[y:z]]"},
      {"text with spaces inside a list", R"(["a b","c"])", "[a b c]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::displayText(parseJson(c.json)), c.want);
  }
}

// Values built in memory (not decoded) may hold integers; they are shown like doubles.
TEST(DisplayTextTest, IntegersHeldAsSuchShowLikeDoubles) {
  // An integer gets no longer form than a decoded number: one million held as int64 is still
  // 1e+06.
  EXPECT_EQ(json::displayText(json::Value(42)), "42");
  EXPECT_EQ(json::displayText(json::Value(int64_t{1000000})), "1e+06");
  EXPECT_EQ(json::displayText(json::Value(uint64_t{3600})), "3600");
}

// The text form made from JSON text is the one of the decoded value, byte for byte.
TEST(DisplayTextTest, OfJsonTextIsThatOfTheDecodedValue) {
  const char* values[] = {
      R"("plain")",
      R"("esc\"aped\u00e9\ud83d\ude00\ud800")",
      "\"broken \xff\xc3 utf-8\"",
      "1e6",
      "-0",
      "0",
      "7",
      "-7",
      "7200",
      // Of every length up to the longest shown as written, with a byte that is no digit
      // at each place the test of the digits looks.
      "12",
      "123",
      "1234",
      "12345",
      "123456",
      "-12",
      "-123",
      "-1234",
      "1e1",
      "1.5",
      "1.25",
      "12.5",
      "123e4",
      "12e34",
      "-1.5",
      "-1e1",
      "1E10",
      "99.99",
      "-999999",
      "999999",
      "1000000",
      "-1000000",
      "0.5",
      "-0.0",
      "10e2",
      "0.0001",
      "12345678901234567890",
      "true",
      "null",
      "[]",
      R"([1, "a", [null, {}], {"b": 2, "a": [true]}])",
      R"({"z": 1, "a": {"y": null, "x": "t"}, "m": [], "a": 5})",
      R"({"": 0, "\u0041": 1, "A": 2, "b": {"b": {"b": {}}}})",
      R"(  [ { } , [ ] ]  )",
  };
  for (const char* text : values) {
    SCOPED_TRACE(text);
    json::Value decoded;
    ASSERT_FALSE(json::decode(text, decoded));
    // The text already there must survive, as the function appends.
    std::string got = "before ";
    json::appendDisplayTextOfJson(got, text);
    EXPECT_EQ(got, "before " + json::displayText(decoded));
  }
}

TEST(DisplayTextTest, AppendsToExistingText) {
  std::string out = "x=";
  json::appendDisplayText(out, parseJson("[1]"));
  EXPECT_EQ(out, "x=[1]");
}

}  // namespace
