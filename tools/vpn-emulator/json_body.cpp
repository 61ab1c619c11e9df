#include "json_body.h"

namespace emulator {
namespace {

// Counts nesting outside of strings; the text need not be valid JSON for this.
int deepestNesting(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

util::Result<Json> decodeJsonObject(std::string_view text, std::string_view what) {
  if (deepestNesting(text) > maxJsonDepth) {
    return {{},
            util::Error(std::string(what) + " is nested more than " + std::to_string(maxJsonDepth) + " levels deep.")};
  }
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    // The parser's own message would need exceptions; a plain one serves the caller.
    return {{}, util::Error(std::string(what) + " is not valid JSON.")};
  }
  if (!value.is_object()) return {{}, util::Error(std::string(what) + " must be a JSON object.")};
  return {std::move(value), {}};
}

}  // namespace emulator
