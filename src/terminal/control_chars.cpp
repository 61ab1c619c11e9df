#include "terminal/control_chars.h"

#include "terminal/presentation.h"
#include "util/strings.h"

namespace terminal {

namespace {

// Reads the character at `i`: its length in bytes (one for a byte that starts no valid
// UTF-8 sequence) and whether a terminal would act on it, with its code in `code`. A
// byte 80..9F that is not part of a valid sequence is taken as the C1 control a terminal
// in an 8-bit mode reads it as; the same byte inside a valid sequence is part of a letter.
size_t characterAt(std::string_view text, size_t i, bool& control, unsigned& code) {
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    control = (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
    code = byte;
    return 1;
  }
  size_t next = i;
  bool valid = false;
  char32_t decoded = util::decodeUtf8(text, next, &valid);
  code = valid ? static_cast<unsigned>(decoded) : byte;
  control = code >= 0x80 && code <= 0x9F;
  return next - i;
}

size_t firstControl(std::string_view text) {
  bool control = false;
  unsigned code = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = characterAt(text, i, control, code);
    if (control) return i;
    i += length;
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
  bool control = false;
  unsigned code = 0;
  for (size_t i = start; i < text.size();) {
    size_t length = characterAt(text, i, control, code);
    if (!control) {
      shown.append(text.substr(i, length));
    } else {
      shown += "\\x";
      util::appendHexByte(shown, static_cast<unsigned char>(code));
    }
    i += length;
  }
  return shown;
}

std::string Presentation::serviceText(std::string text) const {
  if (!escapeServiceText || firstControl(text) == std::string_view::npos) return text;
  return visibleControls(text);
}

}  // namespace terminal
