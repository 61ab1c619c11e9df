#pragma once

#include <string_view>

#include "resource_kind.h"
#include "util/error.h"

namespace emulator {

// Deeper documents are refused before they are parsed: copying or printing a value
// recurses once per level, and no request or state file of this service nests more than
// a few levels.
inline constexpr int maxJsonDepth = 32;

// Decodes a JSON text that must hold one object. `what` names the text in messages,
// such as "The request body"; the error's text is fit for an error message.
util::Result<Json> decodeJsonObject(std::string_view text, std::string_view what);

}  // namespace emulator
