#include "platform/text_windows.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>

namespace platform {
namespace {

// The conversion calls take int lengths; longer text is converted in pieces that end on
// a whole character, so a sequence is never split between two calls.
constexpr size_t kPiece = INT_MAX / 4;

size_t utf8PieceEnd(std::string_view text, size_t start) {
  size_t end = start + kPiece;
  if (end >= text.size()) return text.size();
  // Step back over continuation bytes so the piece ends before a lead byte.
  while (end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end == start ? start + kPiece : end;
}

size_t utf16PieceEnd(std::wstring_view text, size_t start) {
  size_t end = start + kPiece;
  if (end >= text.size()) return text.size();
  // A low surrogate belongs with the high one before it.
  if (text[end] >= 0xDC00 && text[end] <= 0xDFFF) --end;
  return end;
}

}  // namespace

std::wstring widen(std::string_view text) {
  std::wstring out;
  for (size_t start = 0; start < text.size();) {
    size_t end = utf8PieceEnd(text, start);
    const int length = static_cast<int>(end - start);
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data() + start, length, nullptr, 0);
    if (needed > 0) {
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(needed));
      ::MultiByteToWideChar(CP_UTF8, 0, text.data() + start, length, out.data() + at, needed);
    }
    start = end;
  }
  return out;
}

std::string narrow(std::wstring_view text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = utf16PieceEnd(text, start);
    const int length = static_cast<int>(end - start);
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data() + start, length, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(needed));
      ::WideCharToMultiByte(CP_UTF8, 0, text.data() + start, length, out.data() + at, needed, nullptr, nullptr);
    }
    start = end;
  }
  return out;
}

}  // namespace platform
