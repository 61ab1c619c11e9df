/*
 * Checks how the user's locale is chosen, from reading the environment to loading the catalogue.
 * The small functions that normalise and match names are tested first, then Init, which combines
 * the host's configured locale with what a detector reports. A detector with fixed answers stands
 * in for the system there, and the real one is tested separately against an environment object
 * filled by each case. InitEndsInEnglish changes the process-wide catalogue and leaves it in
 * English.
 */
#include "i18n/locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configuration/core_config.h"
#include "i18n/catalogue.h"
#include "support/temp_dir.h"
#include "util/environment.h"

namespace {

using testsupport::TempDir;

class FixedDetector : public i18n::Detector {
 public:
  FixedDetector(std::string locale, std::string language)
      : locale_(std::move(locale)), language_(std::move(language)) {}
  std::string DetectLanguage() override { return language_; }
  std::string DetectLocale() override { return locale_; }

 private:
  std::string locale_;
  std::string language_;
};

// The name is put in lower case and one dash becomes an underscore. In "zh-Hant-TW" the second
// dash therefore survives, giving "zh_hant-tw".
TEST(LocaleSelectionTest, NormailizeLocaleReplacesOnlyTheFirstDash) {
  EXPECT_EQ(i18n::normailizeLocale("EN-us"), "en_us");
  EXPECT_EQ(i18n::normailizeLocale("zh-Hant-TW"), "zh_hant-tw");
  EXPECT_EQ(i18n::normailizeLocale("de_DE"), "de_de");
  EXPECT_EQ(i18n::normailizeLocale(""), "");
}

TEST(LocaleSelectionTest, SupportedLocaleKnowsOnlyEnglish) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Case and the first dash do not matter, so "EN-us" gives en_US. The rest must match in full:
  // "en-us-posix", "en_US.UTF-8" and plain "en" give an empty string, the sign for unsupported.
  const Case cases[] = {
      {"en_US", "en_US"}, {"EN-us", "en_US"}, {"en-US", "en_US"},  {"en_us", "en_US"},  {"EN_US", "en_US"},
      {"de_DE", ""},      {"zh-TW", ""},      {"zh_CN", ""},       {"fr-FR", ""},       {"en", ""},
      {"en_GB", ""},      {"", ""},           {"en-us-posix", ""}, {"en_US.UTF-8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(i18n::supportedLocale(c.in), c.want);
  }
}

TEST(LocaleSelectionTest, DefaultLocaleForLanguage) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The language has to be exactly "en" in some mix of cases; neither a prefix such as "e" nor a
  // full locale such as "en_US" is accepted.
  const Case cases[] = {{"en", "en_US"}, {"EN", "en_US"}, {"eN", "en_US"}, {"", ""},
                        {"e", ""},       {"eng", ""},     {"de", ""},      {"en_US", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(i18n::defaultLocaleForLang(c.in), c.want);
  }
}

// The whole selection over a real host settings file; every road ends in English
// because that is the only supported locale, and the catalogue is loaded with it.
TEST(LocaleSelectionTest, InitEndsInEnglish) {
  struct Case {
    const char* name;
    std::optional<std::string> hostLocale;  // nullopt: no host file at all
    const char* systemLocale;
    const char* systemLanguage;
  };
  // The host setting is tried against each kind of system answer: unsupported, supported by
  // language only ("en-GB" with "en"), supported outright, and empty. An empty hostLocale writes a
  // file with an empty Locale, which differs from nullopt, where no file is written.
  const Case cases[] = {
      {"host asks for German", "de_DE", "", ""},
      {"host asks for Traditional Chinese", "zh-TW", "zh_TW", "zh"},
      {"host locale in odd case", "EN-us", "fr_FR", "fr"},
      {"system locale en-GB, language en", "", "en-GB", "en"},
      {"system locale in supported form", "", "en_US", "en"},
      {"unsupported system locale and language", "", "fr_FR", "fr"},
      {"nothing detectable", "", "", ""},
      {"no host file", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    util::Environment environment;
    environment.set("CF_HOME", dir.path());
    if (c.hostLocale) dir.write("config.json", "{\"Locale\":\"" + *c.hostLocale + "\"}");
    int errors = 0;
    // The callback counts configuration errors. The count must stay 0 even without a host file, so
    // a missing file is a normal start and not a failure.
    auto config = configuration::NewCoreConfigFromPath(
        dir.at("config.json"), [&](const util::Error&) { ++errors; }, environment);
    FixedDetector detector(c.systemLocale, c.systemLanguage);
    ASSERT_FALSE(i18n::initWithLocale("de_DE"));  // so that Init visibly switches the catalogue
    auto chosen = i18n::Init(*config, detector);
    ASSERT_FALSE(chosen.err) << chosen.err.text();
    EXPECT_EQ(chosen.value, "en_US");
    // With the German catalogue loaded above, "Pfs" would come back as itself; "PFS" proves that
    // Init loaded the catalogue and did not just return a name.
    EXPECT_EQ(i18n::T("Pfs"), "PFS");
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(dir.exists("config.json")) << "asking for the locale creates a missing host file";
  }
}

// The detector answers from the usual locale variables of the environment.
TEST(SystemLocaleDetectorTest, ReadsTheEnvironment) {
  struct Case {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* locale;
    const char* language;
  };
  // A null pointer leaves the variable unset, while "" sets it to an empty value. The first
  // non-empty variable in the order LC_ALL, LC_MESSAGES, LANG decides alone: LC_ALL=C gives no
  // locale at all and does not fall through to LANG. Codeset and modifier are cut off, so
  // "de_DE.ISO-8859-15@euro" gives de_DE, and the language is the part before the first "_" or
  // "-".
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, "", ""},
      {"LANG with codeset", nullptr, nullptr, "en_GB.UTF-8", "en_GB", "en"},
      {"LANG with modifier", nullptr, nullptr, "de_DE@euro", "de_DE", "de"},
      {"LANG with codeset and modifier", nullptr, nullptr, "de_DE.ISO-8859-15@euro", "de_DE", "de"},
      {"hyphenated", nullptr, nullptr, "en-GB", "en-GB", "en"},
      {"language only", nullptr, nullptr, "fr", "fr", "fr"},
      {"script form", nullptr, nullptr, "zh_Hant_TW.UTF-8", "zh_Hant_TW", "zh"},
      {"LC_MESSAGES before LANG", nullptr, "fr_FR.UTF-8", "de_DE", "fr_FR", "fr"},
      {"LC_ALL before the others", "pt_BR", "fr_FR", "de_DE", "pt_BR", "pt"},
      {"empty LC_ALL counts as unset", "", nullptr, "it_IT", "it_IT", "it"},
      {"C is no locale", nullptr, nullptr, "C", "", ""},
      {"C with codeset is no locale", nullptr, nullptr, "C.UTF-8", "", ""},
      {"POSIX is no locale", nullptr, nullptr, "POSIX", "", ""},
      {"LC_ALL=C overrides LANG", "C", nullptr, "de_DE.UTF-8", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    util::Environment environment;
    if (c.lcAll) environment.set("LC_ALL", c.lcAll);
    if (c.lcMessages) environment.set("LC_MESSAGES", c.lcMessages);
    if (c.lang) environment.set("LANG", c.lang);
    i18n::SystemLocaleDetector detector(environment);
    EXPECT_EQ(detector.DetectLocale(), c.locale);
    EXPECT_EQ(detector.DetectLanguage(), c.language);
  }
}

}  // namespace
