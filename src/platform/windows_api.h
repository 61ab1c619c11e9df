#pragma once

// The Windows API as the platform's Windows files use it: the lean <windows.h>, without the
// min and max macros that would hide the standard library's.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/handle.h"

namespace platform {

// A handle as the program keeps it (its bits) and as the system takes it.
inline HANDLE toHandle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace platform
