#pragma once

#include <string_view>

namespace cf {

// When CF_TRACE names a file (anything but empty, "true" or "false"), appends one line
// about the command to it. Callers never pass secrets: the plug-in reads this file back
// into its own trace.
void traceCommand(std::string_view line);

}  // namespace cf
