#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/environment.h"
#include "util/error.h"

namespace configuration {
class Reader;
}

namespace i18n {

// The locales the selection may end in.
const std::vector<std::string>& SUPPORTED_LOCALES();

class Detector {
 public:
  virtual ~Detector() = default;
  virtual std::string DetectLanguage() = 0;
  virtual std::string DetectLocale() = 0;
};

// Reads the locale the user's environment names (platform/locale.h has each system's
// rule). The environment it is made with must outlive it.
class SystemLocaleDetector : public Detector {
 public:
  explicit SystemLocaleDetector(const util::Environment& environment) : environment_(environment) {}
  std::string DetectLanguage() override;
  std::string DetectLocale() override;

 private:
  const util::Environment& environment_;
};

// Chooses the locale (the host's setting, the system's locale, the system's language,
// "en_US"), loads its messages and returns the chosen locale's name.
util::Result<std::string> Init(configuration::Reader& reader, Detector& detector);

std::string supportedLocale(std::string_view locale);
std::string normailizeLocale(std::string_view locale);
std::string defaultLocaleForLang(std::string_view language);

}  // namespace i18n
