#pragma once

#include <cstddef>
#include <string_view>

#include "util/error.h"

namespace emulator {

// Checks on texts whose form the service knows. Each returns no error when the value is
// fine, else what is wrong with it (without repeating the value).
util::Error checkIpAddress(std::string_view text);
util::Error checkCidr(std::string_view text);
// Names and other short labels: not empty, at most `limit` bytes, no control characters.
util::Error checkLabel(std::string_view text, size_t limit);

}  // namespace emulator
