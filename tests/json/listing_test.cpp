// decodeListing reads the same documents as decode() and must refuse exactly what decode()
// refuses, with the same text, while it hands out single members of listed objects.
#include "json/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "i18n/resources.h"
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

// Read from pieces, an element that has not arrived whole is read again from its start:
// what was told of it since its beginning is forgotten, as the reader is asked to.
struct PieceRecorder : Recorder {
  void beginElement() override {
    if (open != std::string::npos) events.resize(open);
    open = events.size();
    Recorder::beginElement();
    ++begun;
  }
  void endElement() override {
    Recorder::endElement();
    open = std::string::npos;
  }
  size_t open = std::string::npos;
  int begun = 0;
};

using Shape = json::ListingStream::Shape;

struct Outcome {
  std::vector<std::string> events;
  std::string err;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  for (const auto& e : o.events) os << e << " | ";
  return os << "error: " << o.err;
}

Outcome wholeText(const std::string& text, Shape shape) {
  Recorder r;
  util::Error err = shape == Shape::Listing ? json::decodeListing(text, r) : json::decodeList(text, r);
  return {r.events, err.text()};
}

// The text fed in pieces of the given sizes (the last piece takes what is left).
Outcome inPieces(const std::string& text, Shape shape, const std::vector<size_t>& sizes) {
  PieceRecorder r;
  json::ListingStream stream(r, shape);
  size_t at = 0;
  for (size_t size : sizes) {
    size = std::min(size, text.size() - at);
    // Each piece lives only while it is fed, as a receive buffer's content does.
    std::string piece = text.substr(at, size);
    stream.feed(piece);
    piece.assign(piece.size(), '#');
    at += size;
  }
  stream.feed(text.substr(at));
  util::Error err = stream.finish();
  return {r.events, err.text()};
}

std::vector<size_t> randomSizes(size_t total, size_t largest, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> size(0, largest);
  std::vector<size_t> sizes;
  for (size_t sum = 0; sum < total;) {
    sizes.push_back(size(random));
    sum += sizes.back();
  }
  return sizes;
}

// Documents of both shapes: the listing above and every case of this file, good and bad.
std::vector<std::pair<std::string, Shape>> streamDocuments() {
  std::vector<std::pair<std::string, Shape>> docs = {
      {kListing, Shape::Listing},
      {R"({"l":[{"n":1,"n":2}]})", Shape::Listing},
      {R"({"l":[{"n":1}],"l":[]})", Shape::Listing},
      {R"({"l":[{"lifetime":"s"},{"lifetime":[{"value":1}]}]})", Shape::Listing},
      {R"({"l":[{"lifetime":{"units":{"value":2},"value":{"value":3},"value":null}}]})", Shape::Listing},
      {R"({"l":[{"x":{"name":"a","value":1}}]})", Shape::Listing},
      {" {} ", Shape::Listing},
      {"[{\"n\":1}]", Shape::Listing},
      {"\"x\"", Shape::Listing},
      {"null", Shape::Listing},
      {" 12.5e3 ", Shape::Listing},
      {R"({"l":[{"skip":1e400}]})", Shape::Listing},
      {R"({"l":[{"n":-1e400}]})", Shape::Listing},
      {R"({"l":[{"skip":1e400, "n": x}]})", Shape::Listing},
      // Cut before its exponent, the number is out of range; whole, it is not.
      {R"({"l":[{"skip":)" + std::string(320, '9') + R"(e-300}]})", Shape::Listing},
      {R"({"l":1e999})", Shape::Listing},
      {R"({"l":[]} x)", Shape::Listing},
      {R"({"l":[{"name":"\ud83d\ude00 \ud800\u0041 \u00e9 Ã© â¬ ð ÿ"}]})", Shape::Listing},
      {R"({"l":[true, false, null, -0, 0.5, "t", [], {}]})", Shape::Listing},
      // Letters outside ASCII with no escape: valid ones of two to four bytes, then a lone
      // continuation byte, then one next to an escape.
      {"{\"l\":[{\"name\":\"D\xc3\xbc"
       "sseldorf \xe2\x80\x94 S\xc3\xa3o \xf0\x9f\x98\x80\"},"
       " {\"name\":\"\xc3\xbc\x80\"}, {\"name\":\"\xc3\xbc\\n\"}, {\"name\":\"ok\"}]}",
       Shape::Listing},
      {R"( [{"name":"a"}, 1] )", Shape::List},
      {R"({"l":[]})", Shape::List},
      {"[1e999]", Shape::List},
      {"[12, 345, true, [6]]", Shape::List},
      {"", Shape::Listing},
      {"  ", Shape::List},
  };
  // Every prefix of the listing: a document that breaks off anywhere.
  for (size_t cut = 0; cut < kListing.size(); cut += 7) docs.push_back({kListing.substr(0, cut), Shape::Listing});
  return docs;
}

// Whatever the cut between two pieces, in a token, an escape, a surrogate pair, a UTF-8
// sequence, a number, a literal or the blanks, the reader is told the same and the same
// error comes.
TEST(ListingStream, EveryCutInTwoPiecesReadsAsTheWholeText) {
  for (const auto& [text, shape] : streamDocuments()) {
    SCOPED_TRACE(text);
    Outcome want = wholeText(text, shape);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      ASSERT_EQ(inPieces(text, shape, {cut}), want) << "cut after " << cut << " bytes";
    }
  }
}

TEST(ListingStream, PiecesOfRandomSizesReadAsTheWholeText) {
  std::vector<std::pair<std::string, Shape>> docs = streamDocuments();
  // Damaged listings: every byte of it made another one, in turn.
  for (size_t at = 0; at < kListing.size(); ++at) {
    for (char bad : {'x', '"', ',', '}', ']', '\n', '\\', '0'}) {
      std::string text = kListing;
      text[at] = bad;
      docs.push_back({text, Shape::Listing});
    }
  }
  int refused = 0;
  for (const auto& [text, shape] : docs) {
    SCOPED_TRACE(text);
    Outcome want = wholeText(text, shape);
    refused += want.err.empty() ? 0 : 1;
    for (unsigned seed : {1u, 2u, 3u}) {
      for (size_t largest : {2, 9, 40}) {
        ASSERT_EQ(inPieces(text, shape, randomSizes(text.size(), largest, seed)), want)
            << "seed " << seed << ", pieces up to " << largest;
      }
    }
    ASSERT_EQ(inPieces(text, shape, std::vector<size_t>(text.size(), 1)), want) << "one byte at a time";
  }
  EXPECT_GT(refused, 1000);
}

// The message files of the program are lists of objects, read like this at every start.
TEST(ListingStream, MessageFilesInPieces) {
  ASSERT_FALSE(i18n::embeddedResources().empty());
  for (const auto& resource : i18n::embeddedResources()) {
    SCOPED_TRACE(resource.name);
    auto text = i18n::gunzip(resource.data, resource.size, resource.name);
    ASSERT_FALSE(text.err) << text.err.text();
    Outcome want = wholeText(text.value, Shape::List);
    ASSERT_TRUE(want.err.empty()) << want.err;
    ASSERT_GT(want.events.size(), 100u);
    for (size_t largest : {64, 4096}) {
      EXPECT_EQ(inPieces(text.value, Shape::List, randomSizes(text.value.size(), largest, 7)), want);
    }
  }
}

// A long listing of objects like a service's, many of them with escapes, text outside
// ASCII, numbers, literals and lists: most of it is read from the structural index, window
// after window, and whatever the pieces, it reads as the whole text; so does every copy
// of it with one byte damaged.
std::string longListing(size_t count) {
  const char* const kTexts[] = {"plain",
                                "tab\\tab \\\"quoted\\\"",
                                "caf\\u00e9",
                                "D\xc3\xbcsseldorf",
                                "\\ud83d\\ude00",
                                "",
                                "0123456789abcdef0123456789abcdef0123456789abcdef0123"};
  const char* const kValues[] = {"3600", "-7", "0", "true", "null", "[1, {\"a\": [false]}]", "\"s\"", "{}"};
  std::string text = "{\"items\": [";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += i % 3 ? ", " : ",\n  ";
    text += "{\"id\": \"" + std::to_string(i * 7919) + "\", \"name\": \"" + kTexts[i % 7] + "\", ";
    text += "\"lifetime\": {\"units\": \"seconds\", \"value\": " + std::string(kValues[i % 8]) + "}, ";
    text += "\"n\": " + std::string(kValues[(i / 8) % 8]) + ", \"description\": \"" + kTexts[(i / 7) % 7] + "\"}";
  }
  return text + "], \"count\": " + std::to_string(count) + "}";
}

TEST(ListingStream, LongListingsReadAsTheWholeText) {
  const std::string text = longListing(700);
  ASSERT_GT(text.size(), 3u * 16384) << "longer than a few windows of the walker";
  const Outcome want = wholeText(text, Shape::Listing);
  ASSERT_EQ(want.err, "");
  for (size_t largest : {100000, 20000, 3000, 200}) {
    SCOPED_TRACE(largest);
    EXPECT_EQ(inPieces(text, Shape::Listing, randomSizes(text.size(), largest, 5)), want);
  }
  EXPECT_EQ(inPieces(text, Shape::Listing, {}), want) << "in one piece";
  std::mt19937 random(11);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = text;
    damaged[random() % damaged.size()] = "x\",}]\n\\0{[:"[random() % 11];
    const Outcome whole = wholeText(damaged, Shape::Listing);
    refused += whole.err.empty() ? 0 : 1;
    ASSERT_EQ(inPieces(damaged, Shape::Listing, randomSizes(damaged.size(), 20000, round)), whole) << "round " << round;
  }
  EXPECT_GT(refused, 100);
}

// A value much longer than the pieces it arrives in is held until it is whole, and read
// again only when what is held has doubled: a few times, not once for every piece. A text
// that needs decoding is only decoded once it is whole.
TEST(ListingStream, LongElementIsReadAFewTimesNotOncePerPiece) {
  const std::string plain(1 << 20, 'a');
  const std::string escaped = R"(\/)" + std::string(3 << 20, 'a') + R"(\u00e9)";
  const std::string decoded = "/" + std::string(3 << 20, 'a') + "\xC3\xA9";
  for (const auto& [json, name] : {std::pair(plain, plain), std::pair(escaped, decoded)}) {
    const std::string text = R"({"l":[{"n":1,"name":")" + json + R"("},{"n":2}]})";
    PieceRecorder r;
    json::ListingStream stream(r);
    for (size_t at = 0; at < text.size(); at += 256) stream.feed(std::string_view(text).substr(at, 256));
    ASSERT_FALSE(stream.finish());
    EXPECT_EQ(r.events, (std::vector<std::string>{"member l list", "begin", "n value 1.0", "name text " + name, "end",
                                                  "begin", "n value 2.0", "end"}));
    EXPECT_LE(r.begun, 2 + 22) << text.size() / 256 << " pieces";
  }
}

// A reader that uses only the start of the name, and takes a decoded text over.
struct StartRecorder : PieceRecorder {
  size_t textUsed(int slot) const override { return slot == 0 ? 4 : std::string_view::npos; }
  void decodedText(int slot, std::string& text) override {
    std::string taken = std::move(text);
    events.push_back(std::string(kNames[slot]) + " decoded " + taken);
  }
};

Outcome startOf(const std::string& text, size_t cut) {
  StartRecorder r;
  json::ListingStream stream(r);
  stream.feed(std::string_view(text).substr(0, cut));
  stream.feed(std::string_view(text).substr(cut));
  util::Error err = stream.finish();
  return {r.events, err.text()};
}

// A text that needs decoding comes cut after the bytes the reader uses, one that needs none
// comes whole; either way the whole text is checked as before, wherever the pieces are cut.
TEST(ListingStream, ReaderGetsTheStartOfATextItUsesOnly) {
  struct Case {
    std::string text;
    std::vector<std::string> events;
    std::string err;
  };
  const std::vector<std::string> start = {"member l list", "begin"};
  auto events = [&start](std::vector<std::string> more) {
    more.insert(more.begin(), start.begin(), start.end());
    return more;
  };
  const std::string e = "\xC3\xA9";  // é
  const std::vector<Case> cases = {
      {R"({"l":[{"name":"abcdefgh","n":"\u00e9cdefgh"}]})",
       events({"name text abcdefgh", "n decoded " + e + "cdefgh", "end"}), ""},
      {R"({"l":[{"name":"\u00e9bcdefgh"}]})", events({"name decoded " + e + "bc", "end"}), ""},
      {R"({"l":[{"name":"ab\/\ud83d\ude00gh"}]})", events({"name decoded ab/\xF0\x9F\x98\x80", "end"}), ""},
      {R"({"l":[{"name":"\u00e9b"},{"name":"\/"}]})",
       events({"name decoded " + e + "b", "end", "begin", "name decoded /", "end"}), ""},
      {R"({"l":[{"name":"\u00e9bcdefgh\x"}]})", start, "invalid character 'x' in string escape code"},
      {"{\"l\":[{\"name\":\"\\u00e9bcdefgh\n\"}]}", start, "invalid character '\\n' in string literal"},
      {R"({"l":[{"name":"\u00e9bcdefgh)", start, "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(listingError(c.text), decodeError(c.text));
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      ASSERT_EQ(startOf(c.text, cut), (Outcome{c.events, c.err})) << "cut after " << cut << " bytes";
    }
  }
}

// An error is kept, not told, until the document has ended; what follows it is dropped.
TEST(ListingStream, ErrorIsToldAtTheEnd) {
  PieceRecorder r;
  json::ListingStream stream(r);
  stream.feed(R"({"l":[{"n":1},x)");
  stream.feed(R"({"n":2}]})");
  EXPECT_EQ(stream.finish().text(), "invalid character 'x' looking for beginning of value");
  EXPECT_EQ(r.events, (std::vector<std::string>{"member l list", "begin", "n value 1.0", "end", "not an object"}));
}

}  // namespace
