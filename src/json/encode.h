#pragma once

#include <string>
#include <string_view>

#include "json/decode.h"

namespace json {

// Appends the JSON string literal of `s`, escaped the way a standard encoder does by
// default: quotes, backslashes and control characters, and also "<", ">", "&", U+2028
// and U+2029, so the text is safe to embed anywhere; invalid UTF-8 becomes U+FFFD.
// Other non-ASCII characters are written as UTF-8.
void appendQuoted(std::string& out, std::string_view s);
std::string quoted(std::string_view s);

// Indented encoding: each member and element on its own line, two spaces per level,
// empty objects and arrays as "{}" and "[]", no line end after the last bracket. Numbers
// are written as a JSON encoder writes a double, except integers held as such (from our
// own records), which are written whole.
std::string encodeIndented(const Value& v);
std::string encodeIndented(const OrderedValue& v);

}  // namespace json
