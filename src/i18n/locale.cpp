/*
 * Turns a locale name from the settings or the system into one of the supported names and loads
 * its messages. Each lookup answers an empty string for no match, which sends Init on to its next
 * choice, ending at "en_US".
 */
#include "i18n/locale.h"

#include "configuration/reader.h"
#include "i18n/catalogue.h"
#include "util/strings.h"

namespace i18n {

const std::vector<std::string>& SUPPORTED_LOCALES() {
  static const std::vector<std::string> locales = {"en_US"};
  return locales;
}

std::string normailizeLocale(std::string_view locale) {
  std::string s(locale);
  size_t dash = s.find('-');
  if (dash != std::string::npos) s[dash] = '_';
  return util::toLowerAscii(s);
}

std::string supportedLocale(std::string_view locale) {
  std::string normalized = normailizeLocale(locale);
  if (normalized == "zh_cn" || normalized == "zh_sg") normalized = "zh_Hans";
  if (normalized == "zh_hk" || normalized == "zh_tw") normalized = "zh_Hant";
  for (const auto& supported : SUPPORTED_LOCALES()) {
    // The normalized name is lower case, so the match ignores case and the listed spelling is
    // returned: "en-US" becomes "en_us" and gives "en_US".
    if (util::equalFold(supported, normalized)) return supported;
  }
  return "";
}

std::string defaultLocaleForLang(std::string_view language) {
  if (language.empty()) return "";
  std::string lang = util::toLowerAscii(language);
  if (lang.size() != 2) return "";
  for (const auto& supported : SUPPORTED_LOCALES()) {
    if (supported.substr(0, 2) == lang) return supported;
  }
  return "";
}

util::Result<std::string> Init(configuration::Reader& reader, Detector& detector) {
  std::string wanted = reader.Locale();
  // A configured locale that is not supported goes straight to the detected language; DetectLocale
  // is asked only when none is configured.
  if (wanted.empty()) wanted = detector.DetectLocale();
  std::string chosen = supportedLocale(wanted);
  if (chosen.empty()) chosen = defaultLocaleForLang(detector.DetectLanguage());
  if (chosen.empty()) chosen = "en_US";
  if (util::Error err = initWithLocale(chosen)) return {{}, err};
  return {chosen, {}};
}

}  // namespace i18n
