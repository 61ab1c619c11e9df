#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> split(std::string_view s, char sep);
// Removes leading and trailing white space (ASCII space, tab, line ends, vertical tab,
// form feed, and the Unicode spaces U+0085, U+00A0 and the U+2000 family).
std::string trimSpace(std::string_view s);
// Simple case folding for ASCII and the Latin-1/Latin Extended letters that fold by one
// step; enough for names of repositories and locales.
bool equalFold(std::string_view a, std::string_view b);

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i. An invalid
// or truncated sequence yields U+FFFD and advances by one byte.
char32_t decodeUtf8(std::string_view s, size_t& i, bool* valid = nullptr);
void appendUtf8(std::string& out, char32_t cp);
size_t countCodePoints(std::string_view s);

// The value of one hexadecimal digit (either case), or -1 for any other character.
inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
inline bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }
// Appends a byte as two hexadecimal digits, lower case unless `upper`.
inline void appendHexByte(std::string& out, unsigned char byte, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// The text as a decimal integer as a standard conversion reads it: optional sign, digits
// only, within the signed 64-bit range; none for any other text.
std::optional<long long> parseInt64(std::string_view s);

}  // namespace util
