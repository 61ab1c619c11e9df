#pragma once

#include <string>
#include <string_view>

namespace emulator {

// Checks on texts whose form the service knows. Each returns an empty text when the
// value is fine, else what is wrong with it (without repeating the value).
std::string checkIpAddress(std::string_view text);
std::string checkCidr(std::string_view text);
// Names and other short labels: not empty, at most `limit` bytes, no control characters.
std::string checkLabel(std::string_view text, size_t limit);

}  // namespace emulator
