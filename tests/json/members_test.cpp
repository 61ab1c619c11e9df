/*
 * Checks the walk over a JSON object's members against written-out results, and its refusals
 * against json::decode as the reference. A walk gives its results in two places: the callback
 * receives a key and a value, and `top` receives the text of the whole top-level value. A last
 * test covers the check for strings that can be used without decoding.
 */
#include "json/members.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "json/decode.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

TEST(ForEachMember, KeysDecodedAndValuesAsTheirText) {
  const std::string text = R"( {"a": 1, "b\u00e9" :{"a":[2, "x"]}, "a":"again", "":null} )";
  Members got;
  std::string_view top;
  ASSERT_FALSE(json::forEachMember(
      text, top, [&](std::string_view key, std::string_view value) { got.emplace_back(key, value); }));
  // Both "a" members arrive, in text order: duplicates are neither merged nor refused. The nested
  // object is one value with its inner space kept.
  EXPECT_EQ(got, (Members{{"a", "1"}, {"b\xc3\xa9", R"({"a":[2, "x"]})"}, {"a", R"("again")"}, {"", "null"}}));
  // Only the blank at each end is cut off.
  EXPECT_EQ(top, text.substr(1, text.size() - 2));
}

TEST(ForEachMember, OtherDocumentsHandOutNoMember) {
  for (const char* text : {"[1]", "null", R"("text")", "3"}) {
    size_t members = 0;
    std::string_view top;
    ASSERT_FALSE(json::forEachMember(text, top, [&](std::string_view, std::string_view) { ++members; })) << text;
    EXPECT_EQ(members, 0u);
    EXPECT_EQ(top, text);
  }
}

TEST(ForEachMember, RefusesWhatDecodeRefusesWithItsText) {
  for (const char* text :
       {"", "{", R"({"a":1,})", R"({"a":1} x)", R"({"a":1e999})", R"([1e999])", R"({"a":[[[}]]]})", R"({"a":"\q"})"}) {
    json::Value decoded;
    util::Error want = json::decode(text, decoded);
    ASSERT_TRUE(want) << text;
    std::string_view top;
    EXPECT_EQ(json::forEachMember(text, top, [](std::string_view, std::string_view) {}).text(), want.text()) << text;
  }
}

TEST(IsPlainString, OnlyTextsThatNeedNoDecoding) {
  EXPECT_TRUE(json::isPlainString(R"("plain text, ~ and DEL)"
                                  "\x7f\""));
  EXPECT_TRUE(json::isPlainString(R"("")"));
  // The lone quote must not count as both the opening and the closing one.
  for (const char* text :
       {R"("esc\"aped")", R"("a\u0041")", "\"caf\xc3\xa9\"", "\"tab\t\"", "\"", "plain", "1", R"("open)"}) {
    EXPECT_FALSE(json::isPlainString(text)) << text;
  }
}

}  // namespace
