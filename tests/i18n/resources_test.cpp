/*
 * Checks the message files stored compressed in the program: which ones exist, that they unpack
 * and parse, and that their contents agree with each other. Names go through Asset, which finds
 * and unpacks a resource, and the result goes to parseMessageFile. The English file serves as the
 * reference for the ids of the other locales. The last test calls gunzip directly to feed it
 * damaged input.
 */
#include "i18n/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "i18n/catalogue.h"

namespace {

using Messages = std::map<std::string, std::string, std::less<>>;

// Kept in alphabetical order, because the test of stored names sorts what it finds but compares it
// with this list as it stands.
const std::vector<std::string> kLocales = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                           "ja_JA", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

std::string resourceName(const std::string& locale) { return "i18n/resources/" + locale + ".all.json"; }

// Uses EXPECT, not ASSERT, because a fatal assertion needs a function that returns void. After a
// failure the tests therefore go on with whatever was parsed, possibly an empty map.
Messages messagesOf(const std::string& locale) {
  auto asset = i18n::Asset(resourceName(locale));
  EXPECT_FALSE(asset.err) << asset.err.text();
  Messages m;
  util::Error err = i18n::parseMessageFile(asset.value, m);
  EXPECT_FALSE(err) << locale << ": " << err.text();
  return m;
}

TEST(AssetTest, StoresTheTenMessageFiles) {
  std::vector<std::string> names;
  for (const auto& resource : i18n::embeddedResources()) names.emplace_back(resource.name);
  std::sort(names.begin(), names.end());
  std::vector<std::string> want;
  for (const auto& l : kLocales) want.push_back(resourceName(l));
  // Comparing whole lists also catches an additional or a duplicate file, not just an absent one.
  EXPECT_EQ(names, want);
}

TEST(AssetTest, EveryStoredFileDecompressesAndParses) {
  for (const auto& locale : kLocales) {
    SCOPED_TRACE(locale);
    auto asset = i18n::Asset(resourceName(locale));
    ASSERT_FALSE(asset.err) << asset.err.text();
    EXPECT_EQ(asset.value.front(), '[');
    Messages m;
    ASSERT_FALSE(i18n::parseMessageFile(asset.value, m));
    EXPECT_GT(m.size(), 100u);
    for (const auto& [id, translation] : m) EXPECT_FALSE(translation.empty()) << id;
  }
}

// The English file is the reference: it holds every id, and only a few entries show
// the user something other than the id itself.
TEST(AssetTest, EnglishFileChangesOnlyTheDocumentedTexts) {
  const Messages changed = {
      {"Gateway Ip", "Gateway IP"},
      {"Ike Version", "IKE Version"},
      {"admin state", "Admin State"},
      {"AllSingleContainers", "All Single Containers"},
      {"AllContainerGroups", "All Scalable Groups"},
      {"Dpd Interval", "Keep Alive Interval(Sec)"},
      {"Dpd Timeout", "Keep Alive Timeout(Sec)"},
      {"Dpd Action", "Action on Dead Peer"},
      {"initiator", "Initial State"},
      {"Pfs", "PFS"},
      {"Customer Gateway Id", "Customer Gateway ID(Peer ID)"},
  };
  Messages en = messagesOf("en_US");
  for (const auto& [id, translation] : en) {
    SCOPED_TRACE(id);
    auto it = changed.find(id);
    // An id outside the table must translate to itself, so a new English text that differs from
    // its id has to be added to the table.
    EXPECT_EQ(translation, it == changed.end() ? id : it->second);
  }
  // The reverse check: the loop above would not notice a table entry whose id is gone from the
  // file.
  for (const auto& [id, translation] : changed) EXPECT_TRUE(en.count(id)) << id;
}

TEST(AssetTest, OtherFilesTranslateTheSameMessagesExceptTheEnglishOnlyOnes) {
  // "Lifetime(Sec)" and "peer_id value" are listed although their English text equals the id: this
  // set is about ids absent from the other files, not about changed texts.
  const std::set<std::string> englishOnly = {
      "AllContainerGroups", "AllSingleContainers", "Customer Gateway Id", "Dpd Action",
      "Dpd Interval",       "Dpd Timeout",         "Lifetime(Sec)",       "Pfs",
      "initiator",          "peer_id value"};
  std::set<std::string> want;
  for (const auto& [id, translation] : messagesOf("en_US")) {
    if (!englishOnly.count(id)) want.insert(id);
  }
  for (const auto& locale : kLocales) {
    if (locale == "en_US") continue;
    SCOPED_TRACE(locale);
    std::set<std::string> ids;
    for (const auto& [id, translation] : messagesOf(locale)) ids.insert(id);
    // Set equality works both ways: a translation that lacks an id fails, and so does one that
    // still has an English-only id.
    EXPECT_EQ(ids, want);
  }
}

TEST(AssetTest, BackslashNamesFindTheSameResource) {
  auto slash = i18n::Asset("i18n/resources/en_US.all.json");
  ASSERT_FALSE(slash.err);
  for (const char* name : {"i18n\\resources\\en_US.all.json", "i18n/resources\\en_US.all.json"}) {
    SCOPED_TRACE(name);
    auto other = i18n::Asset(name);
    ASSERT_FALSE(other.err) << other.err.text();
    EXPECT_EQ(other.value, slash.value);
  }
}

TEST(AssetTest, UnknownNameNamesTheResourceAsPassedIn) {
  struct Case {
    const char* name;
    const char* want;
  };
  // The error repeats the name unchanged, backslashes included, even though the lookup treats them
  // as slashes. An empty name leaves two blanks in the message, and EN_US shows that case matters.
  const Case cases[] = {
      {"i18n/resources/xx_XX.all.json", "Asset i18n/resources/xx_XX.all.json not found"},
      {"i18n\\resources\\xx_XX.all.json", "Asset i18n\\resources\\xx_XX.all.json not found"},
      {"en_US.all.json", "Asset en_US.all.json not found"},
      {"", "Asset  not found"},
      {"i18n/resources/EN_US.all.json", "Asset i18n/resources/EN_US.all.json not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = i18n::Asset(c.name);
    ASSERT_TRUE(res.err);
    EXPECT_EQ(res.err.text(), c.want);
    EXPECT_TRUE(res.value.empty());
  }
}

TEST(GunzipTest, DamagedStreamNamesTheResource) {
  const i18n::EmbeddedResource* en = nullptr;
  for (const auto& r : i18n::embeddedResources()) {
    // The address is used after the loop, so embeddedResources() has to return elements that
    // outlive it.
    if (std::string(r.name) == "i18n/resources/en_US.all.json") en = &r;
  }
  ASSERT_NE(en, nullptr);

  auto whole = i18n::gunzip(en->data, en->size, "x");
  ASSERT_FALSE(whole.err) << whole.err.text();
  EXPECT_EQ(whole.value, i18n::Asset(en->name).value);

  // Half of the data ends before the gzip trailer, so the stream counts as cut short and not as
  // corrupt.
  auto cut = i18n::gunzip(en->data, en->size / 2, "i18n/resources/en_US.all.json");
  ASSERT_TRUE(cut.err);
  EXPECT_EQ(cut.err.text(), "Read \"i18n/resources/en_US.all.json\": unexpected EOF");

  const unsigned char garbage[] = {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
  // The quote in the name must come out escaped. Only the prefix is compared, which leaves the
  // wording of the reason open.
  auto bad = i18n::gunzip(garbage, sizeof garbage, "a\"b");
  ASSERT_TRUE(bad.err);
  EXPECT_EQ(bad.err.text().rfind("Read \"a\\\"b\": ", 0), 0u) << bad.err.text();

  // Size 0 means that no byte of the buffer may be looked at: the result is the end-of-input
  // error, not the one for a bad header.
  auto empty = i18n::gunzip(garbage, 0, "e");
  ASSERT_TRUE(empty.err);
  EXPECT_EQ(empty.err.text(), "Read \"e\": unexpected EOF");
}

}  // namespace
