#pragma once

#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace platform {

// Windows speaks UTF-16 in its wide calls and the program speaks UTF-8 everywhere else:
// these two are the only crossing. Text that is not valid in its own form (a broken UTF-8
// sequence, a lone surrogate) comes out with U+FFFD in its place, never cut short, so a
// name or message is still shown when part of it is damaged.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The failure of a Windows call with this error code (a DWORD, as GetLastError gives it),
// in the program's terms: the nearest errno value (EIO when none fits), so that callers
// tell a missing file or a refused access apart as they do on POSIX. The reason is the C
// library's text for that errno value, the same words as on POSIX; only an error without
// one (EIO) carries the system's own message, as UTF-8 without the line end.
SystemError windowsError(std::string operation, unsigned long code, std::string path = "");
// The system's own message for the error code, as UTF-8 without the line end or the
// closing full stop ("The specified module could not be found").
std::string systemMessage(unsigned long code);
// The same as windowsError for the calling thread's last error.
SystemError lastWindowsError(std::string operation, std::string path = "");

}  // namespace platform
