#include "i18n/locale.h"
#include "util/environment.h"
#include "util/strings.h"

namespace i18n {

// The user's locale as the usual variables name it, first non-empty of LC_ALL,
// LC_MESSAGES and LANG, without codeset (".UTF-8") and modifier ("@euro"). "C" and
// "POSIX" name no language, so they count as no locale.
std::string SystemLocaleDetector::DetectLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = util::startEnvironment().get(name);
    if (value.empty()) continue;
    size_t cut = value.find_first_of(".@");
    if (cut != std::string::npos) value.resize(cut);
    if (value == "C" || value == "POSIX") return "";
    return value;
  }
  return "";
}

std::string SystemLocaleDetector::DetectLanguage() {
  std::string locale = DetectLocale();
  size_t dot = locale.find('.');
  if (dot != std::string::npos) locale.resize(dot);
  locale = util::replaceAll(locale, "-", "_");
  size_t underscore = locale.find('_');
  if (underscore != std::string::npos) locale.resize(underscore);
  return locale;
}

}  // namespace i18n
