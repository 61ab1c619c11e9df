#include <algorithm>
#include <climits>

#include "platform/handle.h"
#include "platform/text_windows.h"
#include "platform/windows_api.h"

namespace platform {
namespace {

// ReadFile and WriteFile take a DWORD count; larger requests go in pieces.
constexpr std::size_t kMaxTransfer = 1u << 30;

}  // namespace

util::Error OwnedHandle::close() {
  if (!valid()) return {};
  HANDLE handle = toHandle(release());
  if (!::CloseHandle(handle)) return lastWindowsError("close");
  return {};
}

util::Result<Pipe> makePipe() {
  util::Result<Pipe> result;
  // Without security attributes neither end is inheritable; a spawn that hands an end to
  // a child makes an inheritable duplicate of its own.
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
    result.err = lastWindowsError("pipe");
    return result;
  }
  result.value.read = OwnedHandle(reinterpret_cast<NativeHandle>(readEnd));
  result.value.write = OwnedHandle(reinterpret_cast<NativeHandle>(writeEnd));
  return result;
}

bool writeAll(NativeHandle handle, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
    DWORD written = 0;
    if (!::WriteFile(toHandle(handle), bytes + done, chunk, &written, nullptr)) return false;
    // A pipe in blocking mode writes everything or fails; a zero count with success
    // would otherwise loop for ever.
    if (written == 0) return false;
    done += written;
  }
  return true;
}

util::Result<std::size_t> readSome(NativeHandle handle, char* buffer, std::size_t size) {
  const DWORD chunk = static_cast<DWORD>(std::min(size, kMaxTransfer));
  DWORD read = 0;
  if (::ReadFile(toHandle(handle), buffer, chunk, &read, nullptr)) return {read, {}};
  const DWORD code = ::GetLastError();
  // The writer of a pipe closed its end: the end of the input, as a POSIX read says it.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {0, {}};
  return {0, windowsError("read", code)};
}

}  // namespace platform
