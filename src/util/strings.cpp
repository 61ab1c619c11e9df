/*
 * Text helpers for ASCII case, searching, splitting, UTF-8 and integer parsing. The Unicode-aware
 * functions share decodeUtf8, which advances the caller's index past what it read, by at least one
 * byte even on bad input, so loops over it come to an end. Results are returned as new values and
 * do not refer to the input.
 */
#include "util/strings.h"

#include <charconv>

namespace util {

// Changes only A to Z; the bytes of multi-byte UTF-8 characters stay as they are, and no locale is
// involved.
std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size check must come first: the subtraction is unsigned and would wrap for a suffix longer
  // than the text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search text matches at every position without moving forward, so the loop below would
  // not end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // Continues after the match in the source, so inserted text is not searched again: replacing
    // "a" with "aa" in "aba" gives "aabaa".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

// Returns one part more than there are separators, keeping empty ones: "a,,b" gives "a", "" and
// "b", and an empty text gives a single empty part.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t hit = s.find(sep, start);
    if (hit == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, hit - start));
    start = hit + 1;
  }
}

// Reads the code point at i, which must be below s.size(). Malformed input gives U+FFFD and moves
// i by one byte only, so the next call can pick up a valid character right behind it. Pass valid
// to tell that result from a real U+FFFD.
char32_t decodeUtf8(std::string_view s, size_t& i, bool* valid) {
  auto bad = [&]() {
    ++i;
    if (valid) *valid = false;
    return char32_t{0xFFFD};
  };
  if (valid) *valid = true;
  unsigned char c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  int len;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2;
    cp = c0 & 0x1F;
    min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3;
    cp = c0 & 0x0F;
    min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4;
    cp = c0 & 0x07;
    min = 0x10000;
  } else {
    return bad();
  }
  if (i + static_cast<size_t>(len) > s.size()) return bad();
  for (int k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) return bad();
    // Each continuation byte adds six bits: E2 82 AC starts with 2, then becomes 0x82 and finally
    // 0x20AC, the euro sign.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects overlong forms (a value below the minimum for its length), values past the end of
  // Unicode and UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad();
  i += static_cast<size_t>(len);
  return cp;
}

// The inverse of decodeUtf8: the lead byte carries the top bits and the length, each further byte
// six bits. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// An invalid byte counts as one, because the decoder skips it alone. ASCII bytes take a short cut
// past the decoder.
size_t countCodePoints(std::string_view s) {
  size_t n = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      decodeUtf8(s, i);
    }
    ++n;
  }
  return n;
}

namespace {
bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range of typographic spaces ends before the zero-width space U+200B, which is
      // therefore not trimmed.
      return c >= 0x2000 && c <= 0x200A;
  }
}
}  // namespace

// Trims Unicode white space from both ends. An invalid byte stops the trimming on its side and is
// kept.
std::string trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t next = start;
    bool valid = true;
    char32_t c = decodeUtf8(s, next, &valid);
    if (!valid || !isSpace(c)) break;
    start = next;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80 && end - begin < 4) --begin;
    size_t probe = begin;
    bool valid = true;
    char32_t c = decodeUtf8(s, probe, &valid);
    // The decoded character must end exactly at end. If it stops short, stray continuation bytes
    // follow it, and they are not white space.
    if (!valid || probe != end || !isSpace(c)) break;
    end = begin;
  }
  return std::string(s.substr(start, end - start));
}

namespace {
// Maps a capital to its small letter for ASCII, Latin-1, basic Greek, basic Cyrillic and Latin
// Extended-A; other code points come back unchanged. In the first four ranges the distance is 32,
// as from U+00C9 to U+00E9. U+00D7 is the multiplication sign and has no case.
char32_t foldRune(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x391 && c <= 0x3A9) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // Latin Extended-A puts each capital right before its small letter. The pairs start
  // on even code points, except in U+0139..U+0148 and U+0179..U+017E, where they start
  // on odd ones; U+0130, U+0131, U+0138 and U+0149 have no simple case partner.
  if (((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c % 2 == 0) {
    return c + 1;
  }
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 1) return c + 1;
  if (c == 0x178) return 0xFF;  // Ÿ pairs with ÿ in Latin-1
  return c;
}
}  // namespace

// Compares code point by code point, so a letter never matches a sequence of two: "ß" differs from
// "ss".
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca = decodeUtf8(a, i);
    char32_t cb = decodeUtf8(b, j);
    if (ca != cb && foldRune(ca) != foldRune(cb)) return false;
  }
  // Both texts must be used up, otherwise one is only a prefix of the other.
  return i == a.size() && j == b.size();
}

// Accepts an optional sign followed by decimal digits and nothing else; blanks, a bare sign and
// values that do not fit give nullopt.
std::optional<long long> parseInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t start = 0;
  bool negative = false;
  // The sign is read by hand because from_chars does not accept a leading plus.
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    start = 1;
  }
  if (start == s.size()) return std::nullopt;
  for (size_t i = start; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  // Parse the magnitude with the sign attached so the smallest value fits.
  std::string digits = (negative ? "-" : "") + std::string(s.substr(start));
  long long v = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Catches overflow: "9223372036854775808" is rejected, while the same digits with a minus are
  // the smallest value and pass.
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

}  // namespace util
