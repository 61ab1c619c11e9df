#pragma once

#include <string>

namespace tools {

// The current time in UTC as "2024-05-01T12:00:00Z", the form the stand-ins' logs and
// traces start their lines with.
std::string utcTimestampNow();

}  // namespace tools
