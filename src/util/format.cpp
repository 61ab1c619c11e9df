/*
 * Expands printf-style patterns and produces quoted text. Sprintf walks the pattern once and takes
 * arguments strictly in order; each verb is rendered by verbText, which relies on Quote and
 * DefaultText. Faults in a pattern become visible marks in the output and do not raise errors.
 */
#include "util/format.h"

#include <cstdio>

#include "util/number.h"
#include "util/strings.h"

namespace util {
namespace {

// Decides which code points Quote keeps as they are. Besides control characters it rejects those
// that are invisible or mislead the eye: the soft hyphen, line separators, zero-width and
// direction marks, the byte order mark and the private use area.
bool isPrintable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c < 0xA0) return false;
  if (c == 0xAD || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
  // Space separators other than the ASCII space look like a space but are not one;
  // they are escaped so the quoted text shows what is really there.
  if (c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) {
    return false;
  }
  if (c >= 0x200B && c <= 0x200F) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

// Pads with zeros up to the width, so 7 with width 2 gives "07". The widest use is 8 digits, well
// inside the buffer.
void appendHex(std::string& out, const char* prefix, unsigned value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, value);
  out += prefix;
  out += buf;
}

std::string verbText(char verb, const FmtArg& arg) {
  if (verb == 'q') {
    if (const std::string_view* s = arg.text()) return Quote(*s);
    return DefaultText(arg);
  }
  if (verb == 'd') {
    if (std::holds_alternative<int64_t>(arg.value())) return DefaultText(arg);
    // A mismatch stays readable: true under %d gives "%!d(true)".
    return "%!d(" + DefaultText(arg) + ")";
  }
  return DefaultText(arg);
}

}  // namespace

std::string DefaultText(const FmtArg& arg) {
  const auto& v = arg.value();
  if (auto* s = std::get_if<std::string_view>(&v)) return std::string(*s);
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  // The double is the only alternative left, so std::get cannot throw here.
  return formatFloatShortest(std::get<double>(v));
}

// Decodes one code point at a time and copies the original bytes of printable ones, so valid text
// is not re-encoded.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    bool valid = true;
    char32_t c = decodeUtf8(text, i, &valid);
    if (!valid) {
      // The decoder moves on by a single byte after a fault, so each byte of a broken sequence
      // gets its own escape. A genuine U+FFFD in the text decodes as valid and is not escaped.
      appendHex(out, "\\x", static_cast<unsigned char>(text[start]), 2);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        // Inside the switch, continue goes on with the while loop and so skips the printable check
        // below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (isPrintable(c)) {
      out.append(text.substr(start, i - start));
    } else if (c < 0x80) {
      appendHex(out, "\\x", static_cast<unsigned>(c), 2);
    } else if (c < 0x10000) {
      appendHex(out, "\\u", static_cast<unsigned>(c), 4);
    } else {
      appendHex(out, "\\U", static_cast<unsigned>(c), 8);
    }
  }
  out += '"';
  return out;
}

std::string Sprintf(std::string_view pattern, std::initializer_list<FmtArg> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= pattern.size()) {
      // A lone percent sign at the end of the pattern has no verb to read.
      out += "%!(NOVERB)";
      break;
    }
    char verb = pattern[i + 1];
    i += 2;
    if (verb == '%') {
      out += '%';
      continue;
    }
    // No argument is consumed here, so the following verbs are reported as missing too.
    if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const std::string_view* text = next->text();
    if (text && (verb == 's' || verb == 'v')) {
      // Appends straight from the caller's text; going through verbText would build a temporary
      // copy of what may be a very large message.
      out += *text;
    } else {
      out += verbText(verb, *next);
    }
    ++next;
  }
  if (next != args.end()) {
    out += "%!(EXTRA ";
    bool first = true;
    for (; next != args.end(); ++next) {
      if (!first) out += ", ";
      first = false;
      out += DefaultText(*next);
    }
    out += ")";
  }
  return out;
}

}  // namespace util
