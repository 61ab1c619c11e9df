// Every stored translation keeps the placeholders and the line ends of its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "i18n/catalogue.h"
#include "i18n/resources.h"

namespace {

// Collects the "{{...}}" parts with their braces and sorts them, so a translation may reorder them
// but not drop, add or repeat one: "{{.B}} of {{.A}}" gives "{{.A}}", "{{.B}}". An opening "{{"
// without a later "}}" ends the search.
std::vector<std::string> placeholdersOf(const std::string& text) {
  std::vector<std::string> found;
  size_t pos = 0;
  while ((pos = text.find("{{", pos)) != std::string::npos) {
    size_t end = text.find("}}", pos);
    if (end == std::string::npos) break;
    found.push_back(text.substr(pos, end + 2 - pos));
    pos = end + 2;
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The size test must come first: once n reaches the size, as with an empty text, the index would
// wrap below zero.
size_t trailingLineEnds(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && text[text.size() - 1 - n] == '\n') ++n;
  return n;
}

TEST(Translations, KeepPlaceholdersAndLineEnds) {
  std::map<std::string, std::string, std::less<>> english;
  ASSERT_FALSE(i18n::parseMessageFile(i18n::Asset("i18n/resources/en_US.all.json").value, english));
  for (const auto& resource : i18n::embeddedResources()) {
    const std::string name = resource.name;
    SCOPED_TRACE(name);
    auto content = i18n::Asset(name);
    ASSERT_FALSE(content.err) << content.err.text();
    std::map<std::string, std::string, std::less<>> messages;
    ASSERT_FALSE(i18n::parseMessageFile(content.value, messages));
    for (const auto& [id, translation] : messages) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(translation.empty());
      // Placeholders are compared with the id itself, line ends further down with the English text
      // stored under that id.
      EXPECT_EQ(placeholdersOf(translation), placeholdersOf(id));
      auto english_text = english.find(id);
      // Has to stop the test here, because the next check dereferences the iterator.
      ASSERT_NE(english_text, english.end()) << "an id the English file does not hold";
      EXPECT_EQ(trailingLineEnds(translation), trailingLineEnds(english_text->second));
    }
  }
}

}  // namespace
