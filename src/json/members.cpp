/*
 * Runs the shared grammar over the top-level object and hands out each value as the stretch of
 * input that skipValue() moved over, so no value's text is copied.
 */
#include "json/members.h"

#include <string>

#include "json/parser.h"

namespace json {
namespace {

class MemberParser : public detail::Parser<Value> {
 public:
  using Parser::Parser;

  util::Error parseMembers(std::string_view text, std::string_view& top,
                           const std::function<void(std::string_view, std::string_view)>& member) {
    skipSpace();
    const char* start = p_;
    bool ok;
    if (p_ != end_ && *p_ == '{') {
      // Depth 1 is what skipValue(0) would give the same object, so the nesting limit stays the
      // grammar's.
      ok = readObject(1, [&](std::string_view key, int depth) {
        // A key that needed decoding lives in a buffer that a nested key would reuse.
        std::string decodedKey;
        if (key.data() < text.data() || key.data() >= text.data() + text.size()) {
          decodedKey = key;
          key = decodedKey;
        }
        // Blanks go before the start is noted: `{"a": 1}` hands out `1`, not ` 1`.
        skipSpace();
        const char* value = p_;
        if (!skipValue(depth)) return false;
        member(key, std::string_view(value, static_cast<size_t>(p_ - value)));
        return true;
      });
    } else {
      ok = skipValue(0);
    }
    // After a failure this ends where reading stopped, and members read before that have already
    // been handed out.
    top = std::string_view(start, static_cast<size_t>(p_ - start));
    return finish(ok);
  }
};

}  // namespace

util::Error forEachMember(std::string_view text, std::string_view& top,
                          const std::function<void(std::string_view key, std::string_view value)>& member) {
  return MemberParser(text).parseMembers(text, top, member);
}

bool isPlainString(std::string_view value) {
  // A lone quote is both front and back, so the size is checked too.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace json
