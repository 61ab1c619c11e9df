#pragma once

#include <functional>
#include <string_view>

#include "util/error.h"

namespace json {

// Reads a document whose top level is an object one member at a time, without a tree of
// it: `member(key, value)` gets each member's decoded key (valid during the call) and its
// value as JSON text, a part of `text`, in document order (a key may come again). The
// whole document is checked, with the error texts of decode(); `top` is the text of the
// top-level value, and when that is no object no member is handed out. A caller that
// needs a few members of a large answer decodes only those, and the rest costs nothing.
util::Error forEachMember(std::string_view text, std::string_view& top,
                          const std::function<void(std::string_view key, std::string_view value)>& member);

// Whether a JSON string's text (quotes included) decodes to the bytes between its quotes:
// ASCII without control characters or escapes. Its text can then be used where it lies.
bool isPlainString(std::string_view value);

}  // namespace json
