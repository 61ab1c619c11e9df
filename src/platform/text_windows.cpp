/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into util::Error. Both
 * conversions walk the input in pieces, ask the system for the size of each result, then write it
 * into the grown output. An error code goes through errnoOf, whose result decides the cause and,
 * where it can, the words; systemMessage supplies the words otherwise.
 */
#include "platform/text_windows.h"

#include <cerrno>
#include <climits>

#include "platform/system_error.h"
#include "platform/windows_api.h"

namespace platform {
namespace {

// The conversion calls take int lengths; longer text is converted in pieces that end on
// a whole character, so a sequence is never split between two calls.
constexpr size_t kPiece = INT_MAX / 4;

// The returned end is exclusive: text[end] is the first byte left for the next piece, which is why
// that byte is the one tested.
size_t utf8PieceEnd(std::string_view text, size_t start) {
  size_t end = start + kPiece;
  if (end >= text.size()) return text.size();
  // Step back over continuation bytes so the piece ends before a lead byte.
  while (end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // Only a whole piece of continuation bytes, which is not valid UTF-8, brings end back to start.
  // The full piece is taken then, since an empty one would keep the loop in widen from ever moving
  // on.
  return end == start ? start + kPiece : end;
}

size_t utf16PieceEnd(std::wstring_view text, size_t start) {
  size_t end = start + kPiece;
  // One step back is enough, as a pair has just two units, and the piece still cannot become
  // empty.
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
    // Without an output buffer the call only counts. The explicit length means that no terminating
    // NUL is expected or added, so a NUL inside the text is converted like any other character.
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
    // A UTF-16 unit takes at most three bytes in UTF-8, so a piece of INT_MAX / 4 units needs at
    // most about three quarters of INT_MAX and the count fits an int.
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

namespace {

// EIO doubles as the mark for "no near value": windowsReason words any code that lands there with
// the system's message. A new case that returns EIO would therefore change nothing.
int errnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return ENOEXEC;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return ENOSYS;
    default:
      return EIO;
  }
}

}  // namespace

std::string systemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast of
  // &text; that buffer must be released with LocalFree. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, since no arguments are passed for them.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message;
  if (length > 0 && text != nullptr) message.assign(text, length);
  if (text != nullptr) ::LocalFree(text);
  // The system ends its messages with a line end and often a full stop.
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  // Reached when the system has no message for the code, and also when trimming left nothing.
  if (message.empty()) return "system error " + std::to_string(code);
  return narrow(message);
}

util::Cause windowsCause(unsigned long code) { return causeOfErrno(errnoOf(code)); }

std::string windowsReason(unsigned long code) {
  // ERROR_SHARING_VIOLATION maps to EACCES and gets that value's text, while ERROR_PIPE_BUSY is
  // not listed, becomes EIO and gets the system's message.
  const int mapped = errnoOf(code);
  std::string reason = errnoText(mapped);
  // The C library of Windows knows only the classic errno values by name.
  if (mapped == EIO || reason.rfind("Unknown error", 0) == 0) return systemMessage(code);
  return reason;
}

util::Error windowsError(std::string_view operation, unsigned long code, std::string_view path) {
  if (path.empty()) return stepFailure(operation, windowsReason(code), windowsCause(code));
  return pathFailure(operation, path, windowsReason(code), windowsCause(code));
}

util::Error lastWindowsError(std::string_view operation, std::string_view path) {
  // Must run straight after the failed call: another Windows call in between, even a cleanup, may
  // replace the thread's last error.
  return windowsError(operation, ::GetLastError(), path);
}

}  // namespace platform
