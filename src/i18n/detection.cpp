#include "i18n/locale.h"
#include "platform/locale.h"
#include "util/strings.h"

namespace i18n {

// The user's locale as the system reports it (platform/locale.h has each system's rule).
std::string SystemLocaleDetector::DetectLocale() {
  return platform::systemLocaleName([this](std::string_view name) { return environment_.get(name); });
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
