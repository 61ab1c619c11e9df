#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace platform {

// Windows speaks UTF-16 in its wide calls and the program speaks UTF-8 everywhere else:
// these two are the only crossing. Text that is not valid in its own form (a broken UTF-8
// sequence, a lone surrogate) comes out with U+FFFD in its place, never cut short, so a
// name or message is still shown when part of it is damaged.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// A Windows error code (a DWORD, as GetLastError gives it) in the program's terms. The
// code is first taken to the nearest errno value, so that the cause and the words are
// those of the same failure on POSIX: the cause of that value (system_error.h), and the C
// library's text for it; only a code without a near errno value, or one the C library of
// Windows has no text for, is worded with the system's own message.
util::Cause windowsCause(unsigned long code);
std::string windowsReason(unsigned long code);
// The failure of a Windows call worded as system_error.h says: on `path` when one is
// given ("open C:: no such file or directory"), else as a step ("pipe: Broken pipe").
util::Error windowsError(std::string_view operation, unsigned long code, std::string_view path = {});
// The same for the calling thread's last error.
util::Error lastWindowsError(std::string_view operation, std::string_view path = {});
// The system's own message for the error code, as UTF-8 without the line end or the
// closing full stop ("The specified module could not be found").
std::string systemMessage(unsigned long code);

}  // namespace platform
