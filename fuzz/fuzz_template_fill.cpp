// Template filling. The input is "TEXT", then NUL-separated name and value pairs for the
// placeholders; the message id is the fixed name error texts mention.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "i18n/catalogue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  i18n::initWithLocale("en_US");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::splitAtNul(fuzzing::asText(data, size));
  const std::string& text = parts[0];
  i18n::TemplateData values;
  for (size_t k = 1; k + 1 < parts.size(); k += 2) values[parts[k]] = parts[k + 1];

  std::string filled = i18n::fillTemplate("message", text, values);
  if (text.find("{{") == std::string::npos) {
    fuzzing::check(filled == text, "a text without placeholders changed");
  }
  // A text is also looked up as a message id: unknown ids come back unchanged.
  std::string translated = i18n::T(text, values);
  (void)translated;
  return 0;
}
