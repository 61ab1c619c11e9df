/*
 * Checks how message ids become user-visible text: lookup in the current catalogue, filling of
 * {{.Name}} placeholders, switching of locales and parsing of message files. The fixture tests go
 * through the process-wide catalogue and depend on its reset before and after each one. The
 * FillTemplateTest and ParseMessageFileTest cases call the lower functions directly with their own
 * data and need no reset.
 */
#include "i18n/catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// `T` reads a process-wide catalogue; every test starts from the English one.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(i18n::initWithLocale("en_US")); }
  void TearDown() override { ASSERT_FALSE(i18n::initWithLocale("en_US")); }
};

TEST_F(CatalogueTest, IdWithoutEntryComesBackVerbatim) {
  // An unknown id is not treated as a template: its placeholders stay even when data is given, and
  // the unclosed "{{" causes no error. "pfs" and "Pfs " show that case and trailing blanks count
  // in the lookup.
  for (const char* id : {"No such message {{.Name}}", "{{.typ}} {{", "", "pfs", "Pfs "}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(i18n::T(id), id);
    EXPECT_EQ(i18n::T(id, {{"Name", "x"}, {"typ", "y"}}), id);
  }
}

TEST_F(CatalogueTest, EnglishTranslations) {
  EXPECT_EQ(i18n::T("Pfs"), "PFS");
  EXPECT_EQ(i18n::T("Name"), "Name");
  EXPECT_EQ(i18n::T("Dpd Action"), "Action on Dead Peer");
  EXPECT_EQ(i18n::T("Customer Gateway Id"), "Customer Gateway ID(Peer ID)");
}

TEST_F(CatalogueTest, PlaceholdersAreFilledFromTheData) {
  const std::string id = "Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}...";
  EXPECT_EQ(i18n::T(id, {{"typ", "ike"}, {"name", "office"}, {"SpaceName", "dev"}}),
            "Creating ike 'office' in space dev...");
  // A placeholder without data does not fail the message; it shows as <no value>.
  EXPECT_EQ(i18n::T(id, {{"typ", "ike"}, {"SpaceName", "dev"}}), "Creating ike '<no value>' in space dev...");
  EXPECT_EQ(i18n::T(id), "Creating <no value> '<no value>' in space <no value>...");
  // Values are inserted as they are: braces or per-cent signs in them stay.
  EXPECT_EQ(i18n::T(id, {{"typ", "{{.name}}"}, {"name", "100%"}, {"SpaceName", "a\nb"}}),
            "Creating {{.name}} '100%' in space a\nb...");
}

TEST_F(CatalogueTest, FailedLoadKeepsTheCurrentCatalogue) {
  util::Error err = i18n::initWithLocale("xx_XX");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "Asset i18n/resources/xx_XX.all.json not found");
  // "PFS" comes from the English file; an emptied catalogue would give back the id "Pfs".
  EXPECT_EQ(i18n::T("Pfs"), "PFS");
}

TEST_F(CatalogueTest, LoadingAnotherLocaleReplacesTheMessages) {
  ASSERT_FALSE(i18n::initWithLocale("de_DE"));
  // The German file has no entry for this English-only id, so it shows as itself.
  EXPECT_EQ(i18n::T("Pfs"), "Pfs");
  EXPECT_NE(i18n::T("Name"), "");
}

TEST(FillTemplateTest, Placeholders) {
  const i18n::TemplateData data = {{"A", "1"}, {"B", "two"}, {"Long_name9", "x"}};
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  // A malformed template yields the error text as its result, with the id and line in it, so
  // callers get a string in either case.
  const Case cases[] = {
      {"no placeholder", "plain", "plain"},
      {"one", "a={{.A}}", "a=1"},
      {"adjacent", "{{.A}}{{.B}}", "1two"},
      {"spaces inside the braces", "{{ .B }}!", "two!"},
      {"name with digits and underscore", "{{.Long_name9}}", "x"},
      {"missing name", "[{{.C}}]", "[<no value>]"},
      {"names are case-sensitive", "{{.a}}", "<no value>"},
      {"single braces left alone", "{A} }}", "{A} }}"},
      {"unclosed action", "x {{.A", "template: the-id:1: unclosed action"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(i18n::fillTemplate("the-id", c.text, data), c.want);
  }
}

TEST(ParseMessageFileTest, ReadsIdsAndTranslations) {
  std::map<std::string, std::string, std::less<>> m;
  ASSERT_FALSE(i18n::parseMessageFile(R"([{"id":"a","translation":"A"},{"id":"b","translation":"B {{.X}}"}])", m));
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["a"], "A");
  EXPECT_EQ(m["b"], "B {{.X}}");
}

TEST(ParseMessageFileTest, RefusesWhatIsNotAMessageList) {
  // In order: no JSON, broken JSON, an object instead of a list, an entry without id, an id that
  // is not a string, and an element that is not an object.
  for (const char* content : {"", "{", R"({"id":"a"})", R"([{"translation":"x"}])", R"([{"id":1}])", "[1]"}) {
    SCOPED_TRACE(content);
    std::map<std::string, std::string, std::less<>> m;
    EXPECT_TRUE(i18n::parseMessageFile(content, m));
  }
}

}  // namespace
