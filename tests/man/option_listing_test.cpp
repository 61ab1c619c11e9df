/*
 * Feeds option listings to the parser and checks the flag and help text of each entry, or the
 * error for a listing it cannot read. An entry starts with a line indented by two spaces and a
 * dash; its help follows a tab, on the same line or on lines of their own.
 */
#include "option_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace manual {
namespace {

TEST(OptionListingTest, ReadsEachEntryWithItsHelp) {
  // The entries cover help on the flag's own line (-pd), help below it, help of two lines (-x) and
  // a help line with nothing after the tab (-y), which gives an empty help text rather than an
  // error.
  const std::string listing =
      "  -d string\n"
      "    \tdescription (shorthand)\n"
      "  -pd\tprint the default flag values (shorthand)\n"
      "  -service-endpoint string\n"
      "    \tOverride $CF_VPN_ENDPOINT. (default \"https://vpn.DOMAIN\")\n"
      "  -x string\n"
      "    \tfirst line\n"
      "    \tsecond line\n"
      "  -y\n"
      "    \t\n";
  auto parsed = parseOptionListing(listing);
  ASSERT_FALSE(parsed.err) << parsed.err.text();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"-d string", "description (shorthand)"},
      {"-pd", "print the default flag values (shorthand)"},
      {"-service-endpoint string", "Override $CF_VPN_ENDPOINT. (default \"https://vpn.DOMAIN\")"},
      {"-x string", "first line\nsecond line"},
      {"-y", ""},
  };
  // The sizes must match first, since the loop indexes both lists.
  ASSERT_EQ(parsed.value.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(parsed.value[i].flag, expected[i].first);
    EXPECT_EQ(parsed.value[i].help, expected[i].second) << expected[i].first;
  }
}

TEST(OptionListingTest, AnUnknownFormIsAnErrorNotAGap) {
  struct Case {
    const char* label;
    std::string listing;
    std::string messagePart;
  };
  const std::vector<Case> cases = {
      {"help before any option", "    \tstray help\n", "line 1"},
      {"an indented line of another form", "  -d string\n  description\n", "line 2"},
      {"a message in place of a listing", "Error occurred on parsing command line.\n", "line 1"},
      {"no line end at the end", "  -d string", "does not end with a line end"},
  };
  for (const auto& c : cases) {
    auto parsed = parseOptionListing(c.listing);
    ASSERT_TRUE(parsed.err) << c.label;
    EXPECT_NE(parsed.err.text().find(c.messagePart), std::string::npos) << c.label << ": " << parsed.err.text();
  }
  EXPECT_FALSE(parseOptionListing("").err) << "a command without options lists nothing";
}

}  // namespace
}  // namespace manual
