#pragma once

#include <string_view>

namespace configuration {

// Compares dotted version texts segment by segment as texts (byte order, never as
// numbers); a longer list wins only when its extra segments are not all "0".
// Returns -1, 0 or 1.
int CompareVersion(std::string_view left, std::string_view right);

}  // namespace configuration
