#include "roff.h"

#include <cstdint>
#include <cstdio>

namespace manual {
namespace {

// Length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that cannot start one.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xe0) == 0xc0) return 2;
  if ((lead & 0xf0) == 0xe0) return 3;
  if ((lead & 0xf8) == 0xf0) return 4;
  return 0;
}

// One character from `text` at `i`, escaped; advances `i` past it.
std::string escapedCharacter(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  switch (lead) {
    case '\\':
      ++i;
      return "\\e";
    case '-':
      ++i;
      return "\\-";
    case '\'':
      ++i;
      return "\\(aq";
    case '`':
      ++i;
      return "\\(ga";
    case '^':
      ++i;
      return "\\(ha";
    case '~':
      ++i;
      return "\\(ti";
    default:
      break;
  }
  size_t length = sequenceLength(lead);
  if (length == 1) {
    ++i;
    return std::string(1, static_cast<char>(lead));
  }
  std::uint32_t code = 0xfffd;  // a broken sequence shows as the replacement character
  if (length != 0 && i + length <= text.size()) {
    code = lead & (0xff >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) {
        code = 0xfffd;
        length = k;
        break;
      }
      code = (code << 6) | (next & 0x3f);
    }
  } else {
    length = 1;
  }
  i += length;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(code));
  return buffer;
}

}  // namespace

std::string roffText(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size();) {
    // A dot at the start of a line would make roff read the line as a request (an
    // apostrophe too, but that is escaped anyway).
    if (lineStart && text[i] == '.') out += "\\&";
    lineStart = text[i] == '\n';
    out += escapedCharacter(text, i);
  }
  return out;
}

std::string roffFromMarkdown(std::string_view text) {
  std::string out;
  std::string plain;
  bool inCode = false;
  auto flush = [&] {
    out += roffText(plain);
    plain.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '|') {
      plain += '|';
      ++i;
    } else if (c == '`') {
      flush();
      out += inCode ? "\\fR" : "\\fB";
      inCode = !inCode;
    } else {
      plain += c;
    }
  }
  flush();
  if (inCode) out += "\\fR";
  return out;
}

}  // namespace manual
