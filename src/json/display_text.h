#pragma once

#include <string>

#include "json/decode.h"

namespace json {

// The text form of a decoded value in tables: texts without quotes, numbers in their
// shortest form (exponent form from 1e+06 on and below 1e-04), "true"/"false", "<nil>"
// for null, "[a b]" for lists and "map[k:v]" for objects (members by key).
std::string displayText(const Value& v);
void appendDisplayText(std::string& out, const Value& v);

}  // namespace json
