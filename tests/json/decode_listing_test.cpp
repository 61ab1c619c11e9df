// decodeListing reads the same documents as decode() and must refuse exactly what decode()
// refuses, with the same text, while it hands out listed objects one at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/decode.h"

namespace {

// Records what the reader is told, keeping the members named "name", "lifetime" and "n".
struct Recorder : json::ListingReader {
  bool keeps(std::string_view member) const override {
    return member == "name" || member == "lifetime" || member == "n";
  }
  void beginMember(const std::string& key, bool isList) override {
    events.push_back("member " + key + (isList ? " list" : " other"));
  }
  void element(json::Value* object) override { events.push_back(object ? object->dump() : "not an object"); }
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

TEST(DecodeListing, HandsOutListedObjectsWithTheKeptMembersOnly) {
  Recorder r;
  ASSERT_FALSE(json::decodeListing(kListing, r));
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "member items list",
                          R"({"lifetime":{"units":"s","value":3600.0},"n":7.0,"name":"aé\""})",
                          R"({"n":null,"name":"b"})",
                          "not an object",
                          "not an object",
                          "not an object",
                          "member count other",
                          "member more list",
                          "member items2 other",
                      }));
}

TEST(DecodeListing, RepeatedKeysAndOtherTopLevelValues) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"repeated member inside an object keeps the later value", R"({"l":[{"n":1,"n":2}]})",
       {"member l list", R"({"n":2.0})"}},
      {"repeated listing member is reported again", R"({"l":[{"n":1}],"l":[]})",
       {"member l list", R"({"n":1.0})", "member l list"}},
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

}  // namespace
