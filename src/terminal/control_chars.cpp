#include "terminal/control_chars.h"

#include "util/strings.h"

namespace terminal {

bool EscapeServiceText = false;

namespace {

// The length of the control character at `i` (1 for C0 and DEL, 2 for a C1 in UTF-8), or
// 0 when the byte there starts no control character. `code` receives its code point.
size_t controlAt(std::string_view text, size_t i, unsigned& code) {
  auto byte = static_cast<unsigned char>(text[i]);
  if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
    code = byte;
    return 1;
  }
  if (byte == 0xC2 && i + 1 < text.size()) {
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      code = next;
      return 2;
    }
  }
  return 0;
}

size_t firstControl(std::string_view text) {
  unsigned code;
  for (size_t i = 0; i < text.size(); ++i) {
    if (controlAt(text, i, code) != 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string visibleControls(std::string_view text) {
  size_t start = firstControl(text);
  if (start == std::string_view::npos) return std::string(text);
  std::string shown;
  shown.reserve(text.size() + 16);
  shown.append(text.substr(0, start));
  unsigned code = 0;
  for (size_t i = start; i < text.size();) {
    size_t length = controlAt(text, i, code);
    if (length == 0) {
      shown += text[i++];
      continue;
    }
    shown += "\\x";
    util::appendHexByte(shown, static_cast<unsigned char>(code));
    i += length;
  }
  return shown;
}

std::string serviceText(std::string text) {
  if (!EscapeServiceText || firstControl(text) == std::string_view::npos) return text;
  return visibleControls(text);
}

}  // namespace terminal
