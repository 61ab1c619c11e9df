#pragma once

#include <string>

#include "platform/paths.h"

namespace platform {

// The user's locale as the system reports it, or "" when it reports none.
// POSIX: the first non-empty of LC_ALL, LC_MESSAGES and LANG (read through `variable`),
// without its codeset (from ".") and modifier (from "@"); "C" and "POSIX" name no
// language and give "". Example: "de_DE.UTF-8@euro" gives "de_DE".
// Windows: GetUserDefaultLocaleName, else GetSystemDefaultLocaleName, as UTF-8 with the
// system's hyphen ("en-US"); `variable` is not consulted.
std::string systemLocaleName(const VariableLookup& variable);

}  // namespace platform
