#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "util/error.h"

namespace json {

using Value = nlohmann::json;                 // members kept sorted by key
using OrderedValue = nlohmann::ordered_json;  // members kept in document order

// Documents nested deeper than this are refused: every later step (copying, printing,
// freeing) walks the tree, and nothing may recurse without bound on outside input.
constexpr int kMaxDepth = 512;

// Decodes JSON text into a generic value. Every number becomes a double, invalid UTF-8
// inside strings becomes U+FFFD, and a later duplicate member replaces an earlier one.
// Syntax errors carry the texts users know from common JSON decoders, for example
// "unexpected end of JSON input" or "invalid character 'x' looking for beginning of value".
util::Error decode(std::string_view text, Value& out);
util::Error decode(std::string_view text, OrderedValue& out);

}  // namespace json
