#pragma once

#include <string>
#include <string_view>

namespace platform {

// Windows speaks UTF-16 in its wide calls and the program speaks UTF-8 everywhere else:
// these two are the only crossing. Text that is not valid in its own form (a broken UTF-8
// sequence, a lone surrogate) comes out with U+FFFD in its place, never cut short, so a
// name or message is still shown when part of it is damaged.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace platform
