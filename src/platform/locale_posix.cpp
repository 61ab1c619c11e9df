/*
 * Settles on the first variable that has a value, so "C" in LC_ALL gives "" even when LANG names a
 * language.
 */
#include "platform/locale.h"

namespace platform {

std::string systemLocaleName(const VariableLookup& variable) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = variable(name);
    if (value.empty()) continue;
    // Cut before the comparison below, so that "C.UTF-8" also counts as "C".
    size_t cut = value.find_first_of(".@");
    if (cut != std::string::npos) value.resize(cut);
    // "C" and "POSIX" name no language.
    if (value == "C" || value == "POSIX") return "";
    return value;
  }
  return "";
}

}  // namespace platform
