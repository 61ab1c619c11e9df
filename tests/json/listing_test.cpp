// decodeListing reads the same documents as decode() and must refuse exactly what decode()
// refuses, with the same text, while it hands out single members of listed objects.
#include "json/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/decode.h"

namespace {

// Records what the reader is told. It takes the members "name", "lifetime" and "n" of
// listed objects, opens "lifetime" and takes its member "value".
struct Recorder : json::ListingReader {
  static constexpr const char* kNames[] = {"name", "lifetime", "n", "lifetime.value"};

  int slotOf(std::string_view key, int within) const override {
    if (within == 1) return key == "value" ? 3 : kSkip;
    if (within != kSkip) return 100;  // never asked: only "lifetime" is opened
    if (key == "name") return 0;
    if (key == "lifetime") return 1;
    if (key == "n") return 2;
    return kSkip;
  }
  bool opens(int slot) const override { return slot == 1; }
  void beginObject(int slot) override { events.push_back(std::string(kNames[slot]) + " {"); }
  void beginMember(const std::string& key, bool isList) override {
    events.push_back("member " + key + (isList ? " list" : " other"));
  }
  void beginElement() override { events.push_back("begin"); }
  void endElement() override { events.push_back("end"); }
  void otherElement() override { events.push_back("not an object"); }
  void text(int slot, std::string_view text) override {
    events.push_back(std::string(kNames[slot]) + " text " + std::string(text));
  }
  void value(int slot, json::Value&& value) override {
    events.push_back(std::string(kNames[slot]) + " value " + value.dump());
  }
  void otherShape() override { events.push_back("other shape"); }

  std::vector<std::string> events;
};

std::string decodeError(const std::string& text) {
  json::Value v;
  return json::decode(text, v).text();
}

std::string listingError(const std::string& text) {
  Recorder r;
  return json::decodeListing(text, r).text();
}

// A listing with every kind of value, kept and skipped, nested and at the top.
const std::string kListing =
    R"({"items": [{"name": "a\u00e9\"", "id": "x", "lifetime": {"units": "s", "value": 3600},)"
    R"( "skip": [1, -2.5e3, true, false, null, {"k": ["v"]}], "n": 7},)"
    R"( {"n": null, "name": "b"}, "text", 12, [3]], "count": 2, "more": [], "items2": {"a": [1]}})";

TEST(DecodeListing, HandsOutTheTakenMembersOnly) {
  Recorder r;
  ASSERT_FALSE(json::decodeListing(kListing, r));
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "member items list",
                          "begin",
                          "name text a\u00e9\"",
                          "lifetime {",
                          "lifetime.value value 3600.0",
                          "n value 7.0",
                          "end",
                          "begin",
                          "n value null",
                          "name text b",
                          "end",
                          "not an object",
                          "not an object",
                          "not an object",
                          "member count other",
                          "member more list",
                          "member items2 other",
                      }));
}

TEST(DecodeListing, RepeatedKeysOpenedMembersAndOtherTopLevelValues) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"repeated member inside an object comes again",
       R"({"l":[{"n":1,"n":2}]})",
       {"member l list", "begin", "n value 1.0", "n value 2.0", "end"}},
      {"repeated listing member is reported again",
       R"({"l":[{"n":1}],"l":[]})",
       {"member l list", "begin", "n value 1.0", "end", "member l list"}},
      {"an opened member that is no object comes whole",
       R"({"l":[{"lifetime":"s"},{"lifetime":[{"value":1}]}]})",
       {"member l list", "begin", "lifetime text s", "end", "begin", "lifetime value [{\"value\":1.0}]", "end"}},
      {"inside an opened member only the taken members come, each whole",
       R"({"l":[{"lifetime":{"units":{"value":2},"value":{"value":3},"value":null}}]})",
       {"member l list", "begin", "lifetime {", "lifetime.value value {\"value\":3.0}", "lifetime.value value null",
        "end"}},
      {"members named like the opened ones elsewhere are skipped",
       R"({"l":[{"x":{"name":"a","value":1}}]})",
       {"member l list", "begin", "end"}},
      {"empty object", " {} ", {}},
      {"array", "[{\"n\":1}]", {"other shape"}},
      {"text", "\"x\"", {"other shape"}},
      {"null", "null", {"other shape"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    util::Error err = json::decodeListing(c.in, r);
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(r.events, c.events);
  }
}

TEST(DecodeList, ReadsADocumentThatIsOneList) {
  Recorder r;
  ASSERT_FALSE(json::decodeList(R"( [{"name":"a"}, 1] )", r));
  EXPECT_EQ(r.events, (std::vector<std::string>{"member  list", "begin", "name text a", "end", "not an object"}));
  Recorder other;
  ASSERT_FALSE(json::decodeList(R"({"l":[]})", other));
  EXPECT_EQ(other.events, (std::vector<std::string>{"other shape"}));
}

// Every cut and every damaged byte of the listing is refused with decode()'s own text,
// wherever it falls: in the frame, in a kept member or in one that is only checked.
TEST(DecodeListing, RefusesWhatDecodeRefusesWithTheSameText) {
  int refused = 0;
  for (size_t cut = 0; cut < kListing.size(); ++cut) {
    std::string text = kListing.substr(0, cut);
    ASSERT_EQ(listingError(text), decodeError(text)) << "cut after " << cut << " bytes: " << text;
    refused += decodeError(text).empty() ? 0 : 1;
  }
  for (size_t at = 0; at < kListing.size(); ++at) {
    for (char bad : {'x', '"', ',', '}', ']', '\n', '\\', '0'}) {
      std::string text = kListing;
      text[at] = bad;
      ASSERT_EQ(listingError(text), decodeError(text)) << "byte " << at << " made '" << bad << "': " << text;
      refused += decodeError(text).empty() ? 0 : 1;
    }
  }
  EXPECT_GT(refused, 1000) << "the damaged documents must mostly be refused, or this test shows nothing";
}

TEST(DecodeListing, LimitsAndRangesAlsoHoldInCheckedMembers) {
  std::string deep = "{\"l\":[{\"skip\":";
  for (int i = 0; i < json::kMaxDepth; ++i) deep += "[";
  for (int i = 0; i < json::kMaxDepth; ++i) deep += "]";
  deep += "}]}";
  const std::string cases[] = {
      deep,
      R"({"l":[{"skip":1e400}]})",
      R"({"l":[{"n":-1e400}]})",
      R"({"l":[{"skip":1e400, "n": x}]})",
      R"({"l":1e999})",
      "[1e999]",
      R"({"l":[]} x)",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    std::string want = decodeError(text);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(listingError(text), want);
  }
}

// An opened member counts its levels like any other value: the limit falls where decode()
// puts it.
TEST(DecodeListing, DepthLimitInsideAnOpenedMember) {
  int refused = 0;
  for (int levels = json::kMaxDepth - 6; levels <= json::kMaxDepth - 2; ++levels) {
    std::string text = R"({"l":[{"lifetime":{"value":)";
    for (int i = 0; i < levels; ++i) text += "[";
    for (int i = 0; i < levels; ++i) text += "]";
    text += "}}]}";
    SCOPED_TRACE(levels);
    EXPECT_EQ(listingError(text), decodeError(text));
    refused += decodeError(text).empty() ? 0 : 1;
  }
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 5);
}

}  // namespace
