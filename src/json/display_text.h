#pragma once

#include <string>
#include <string_view>

#include "json/decode.h"

namespace json {

// The text form of a decoded value in tables: texts without quotes, numbers in their
// shortest form (exponent form from 1e+06 on and below 1e-04), "true"/"false", "<nil>"
// for null, "[a b]" for lists and "map[k:v]" for objects (members by key).
std::string displayText(const Value& v);
void appendDisplayText(std::string& out, const Value& v);
// The same for a value given as its JSON text, which must be valid (a part of a document
// that decoded): the text the decoded value would have, made without a tree of it. A
// large list or object is shown at about the size of its text instead of many times that.
void appendDisplayTextOfJson(std::string& out, std::string_view json);
// Whether the JSON text of a value is also its display text, as for the usual whole
// numbers (a cheap test: it may say no where they are the same).
bool showsAsWritten(std::string_view json);

}  // namespace json
