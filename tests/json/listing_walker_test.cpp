// The walker reads the listed objects it is sure of and stops before the first it is not,
// so that the grammar reads that one: where it stops, and why, decides which reader tells
// what. That both tell the same is held by the ListingStream tests, which read every
// listing in pieces through the walker.
#include "json/listing_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Takes "name" as text, "lifetime" opened for its "value", and counts the objects.
struct Counter : json::ListingReader {
  int slotOf(std::string_view key, int within) const override {
    ++asked;
    if (within == 1) return key == "value" ? 2 : kSkip;
    if (key == "name") return 0;
    if (key == "lifetime") return 1;
    return kSkip;
  }
  bool opens(int slot) const override { return slot == 1; }
  void beginMember(const std::string&, bool) override {}
  void beginElement() override { ++begun; }
  void endElement() override { ++ended; }
  void otherElement() override {}
  void text(int, std::string_view text) override { texts.push_back("decoded " + std::string(text)); }
  void documentText(int, std::string_view text) override { texts.push_back(std::string(text)); }
  void value(int, json::Value&&) override {}
  void documentValue(int, std::string_view json) override { texts.push_back("value " + std::string(json)); }
  void otherShape() override {}

  mutable int asked = 0;
  int begun = 0;
  int ended = 0;
  std::vector<std::string> texts;
};

const std::string kPlain =
    R"({"name": "a", "id": "x-1", "lifetime": {"units": "s", "value": 3600}, "n": [1, {"k": null}]})";

// What read() makes of `list` (objects after one another, separated by commas), and how
// far it gets.
struct Walk {
  size_t read;  // bytes
  bool waits;
  Counter counter;
};

Walk walk(const std::string& list) {
  Walk w{0, false, {}};
  json::detail::ListingWalker walker(w.counter);
  const char* end = walker.read(list.data(), list.data() + list.size(), 2);
  w.read = static_cast<size_t>(end - list.data());
  w.waits = walker.waits();
  return w;
}

// Some 50 kB: window after window.
TEST(ListingWalker, ReadsObjectsItIsSureOfAndAsksForEachNameOnce) {
  std::string list = kPlain;
  for (int i = 0; i < 500; ++i) list += ", " + kPlain;
  const Walk w = walk(list);
  EXPECT_EQ(w.read, list.size());
  EXPECT_EQ(w.counter.ended, 501);
  ASSERT_EQ(w.counter.texts.size(), 2u * 501);
  EXPECT_EQ(w.counter.texts[0], "a");
  EXPECT_EQ(w.counter.texts[1], "value 3600");
  // Six names; the answers are remembered.
  EXPECT_LE(w.counter.asked, 6);
}

// Takes every name of a list (within the object of slot 0 too) and records what each slot
// is told.
struct NameRecorder : json::ListingReader {
  explicit NameRecorder(std::vector<std::string> names) : names(std::move(names)) {}
  int slotOf(std::string_view key, int within) const override {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == key) return static_cast<int>(i) + (within == kSkip ? 0 : 100);
    }
    return kSkip;
  }
  bool opens(int slot) const override { return slot == 0; }
  void beginMember(const std::string&, bool) override {}
  void beginElement() override { events.push_back("{"); }
  void endElement() override { events.push_back("}"); }
  void otherElement() override {}
  void text(int slot, std::string_view text) override { documentText(slot, text); }
  void documentText(int slot, std::string_view text) override {
    events.push_back(std::to_string(slot) + " " + std::string(text));
  }
  void value(int, json::Value&&) override {}
  void documentValue(int slot, std::string_view json) override {
    events.push_back(std::to_string(slot) + " = " + std::string(json));
  }
  void otherShape() override {}

  std::vector<std::string> names;
  std::vector<std::string> events;
};

// Names are told apart wherever they come and whichever came in that place before: one
// that starts like another, or is the start of another, of every length around the widest
// compared at once, in an order that changes from object to object, and the same name
// inside an opened object and outside it.
TEST(ListingWalker, NamesAreToldApartWhereverTheyCome) {
  std::vector<std::string> names = {"o", "", "n", "nn", "name", "names"};
  for (size_t length = 6; length <= 26; ++length) names.push_back(std::string(length, 'n'));
  names.push_back(std::string(23, 'n') + "x");
  std::string list;
  for (size_t i = 0; i < 60; ++i) {
    if (i > 0) list += ", ";
    list += "{";
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string& name = names[(k * (i % 7 + 1) + i) % names.size()];
      if (k > 0) list += ", ";
      list += "\"" + name + "\": ";
      list += name == "o" ? "{\"name\": \"in\", \"n\": 1, \"o\": 2}" : "\"" + std::to_string(k) + "\"";
    }
    list += "}";
  }
  NameRecorder walked(names);
  json::detail::ListingWalker walker(walked);
  ASSERT_EQ(walker.read(list.data(), list.data() + list.size(), 2), list.data() + list.size());
  NameRecorder decoded(names);
  ASSERT_FALSE(json::decodeList("[" + list + "]", decoded));
  EXPECT_EQ(walked.events, decoded.events);
}

TEST(ListingWalker, StopsBeforeTheFirstObjectItIsNotSureOf) {
  struct Case {
    const char* name;
    std::string second;  // the object after a plain one
    bool waits;
  };
  const Case cases[] = {
      {"a fraction", R"({"n": 1.5})", false},
      {"an exponent", R"({"n": 1e400})", false},
      {"a number of 16 digits", R"({"n": 1234567890123456})", false},
      {"a leading zero", R"({"n": 012})", false},
      {"a broken literal", R"({"n": nul, "m": 1})", false},
      {"an unknown byte", R"({"n": x})", false},
      {"a missing colon", R"({"n" 1})", false},
      {"a missing comma", R"({"n": 1 "m": 2})", false},
      {"a bad escape", R"({"name": "a\x"})", false},
      {"a control character", "{\"name\": \"a\x01\"}", false},
      {"a blank that is none", "{\"n\":\x0b 1}", false},
      {"a list closed by a brace", R"({"n": [1}})", false},
      {"cut in a string", R"({"name": "abc)", true},
      {"cut in a number", R"({"n": 12)", true},
      {"cut in an escape", R"({"name": "a\)", true},
      {"cut after a member", R"({"n": 1,)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Walk w = walk(kPlain + ", " + c.second);
    EXPECT_EQ(w.read, kPlain.size());
    EXPECT_EQ(w.counter.ended, 1);
    // Asked again at the object it stopped before, it reads nothing and tells why.
    Counter counter;
    json::detail::ListingWalker walker(counter);
    const std::string text = kPlain + ", " + c.second;
    const char* second = text.data() + kPlain.size() + 2;
    EXPECT_EQ(walker.read(text.data(), text.data() + text.size(), 2), text.data() + kPlain.size());
    EXPECT_EQ(walker.read(second, text.data() + text.size(), 2), second);
    EXPECT_EQ(walker.waits(), c.waits);
  }
}

// A string with an escape, or with bytes above 0x7F that are no valid UTF-8, is read by
// the grammar's string reader and comes decoded; one whose only such bytes are valid UTF-8
// sequences is its own text and comes as a part of the document, as a plain one does.
TEST(ListingWalker, StringsThatNeedDecodingComeDecoded) {
  struct Case {
    const char* name;
    std::string body;  // between the quotes
    std::string told;
  };
  const Case cases[] = {
      {"escapes", R"(caf\u00e9 \"x\")", "decoded caf\xc3\xa9 \"x\""},
      {"letters of two bytes", "D\xc3\xbcsseldorf", "D\xc3\xbcsseldorf"},
      {"letters of two, three and four bytes together", "\xc3\xa3\xe2\x80\x94\xf0\x9f\x98\x80!",
       "\xc3\xa3\xe2\x80\x94\xf0\x9f\x98\x80!"},
      {"at the start and at the end", "\xc3\xbcx\xc3\xbc", "\xc3\xbcx\xc3\xbc"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "decoded a\xef\xbf\xbd"
       "b"},
      {"a sequence cut by a letter",
       "a\xc3"
       "b",
       "decoded a\xef\xbf\xbd"
       "b"},
      {"an overlong form", "\xc0\xaf", "decoded \xef\xbf\xbd\xef\xbf\xbd"},
      {"a surrogate", "\xed\xa0\x80", "decoded \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"a valid letter then an escape", "\xc3\xbc\\n", "decoded \xc3\xbc\n"},
      {"an escape then a valid letter", "\\t\xc3\xbc", "decoded \t\xc3\xbc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Walk w = walk("{\"name\": \"" + c.body + "\"}, {\"n\\u0061me\": \"plain\"}");
    EXPECT_EQ(w.counter.ended, 2);
    EXPECT_EQ(w.counter.texts, (std::vector<std::string>{c.told, "plain"}));
  }
  // A valid letter followed by a control character is refused, by the grammar.
  const std::string refused = kPlain + ", {\"name\": \"\xc3\xbc\x01\"}";
  const Walk w = walk(refused);
  EXPECT_EQ(w.read, kPlain.size());
  EXPECT_FALSE(w.waits);
}

// An object longer than a window is left to the grammar.
TEST(ListingWalker, ObjectLongerThanAWindow) {
  const std::string huge = R"({"name": ")" + std::string(40000, 'x') + R"("})";
  const Walk w = walk(kPlain + ", " + huge + ", " + kPlain);
  EXPECT_EQ(w.read, kPlain.size());
  EXPECT_FALSE(w.waits);
}

}  // namespace
