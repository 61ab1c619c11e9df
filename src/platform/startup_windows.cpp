#include "platform/windows_api.h"
// After <windows.h>, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cwchar>
#include <string_view>

#include "platform/startup.h"
#include "platform/text_windows.h"

namespace platform {

void openMissingStandardStreams() {
  // Windows hands a standard stream over as a handle, not as a number that the next open
  // could take, but a missing one is NULL: every write to it fails, and a child started
  // with this process's streams would get none either. NUL takes its place. The C
  // runtime's own numbers 0, 1 and 2 count as open from its start whatever the handles
  // were, so no file the program opens later is given one of them.
  const DWORD streams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD stream : streams) {
    HANDLE current = ::GetStdHandle(stream);
    if (current != nullptr && current != INVALID_HANDLE_VALUE) continue;
    const DWORD access = stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    HANDLE nul = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) ::SetStdHandle(stream, nul);
  }
}

void prepareProcess() {
  // Windows has no core size limit to set: this part is empty here. What comes closest, the
  // dump that error reporting may write after a crash, is not made when error reporting is
  // not called, which SEM_NOGPFAULTERRORBOX asks for; together with the other two flags no
  // dialog box ever waits for a click either (a missing disk, a file that cannot be
  // opened). The mode is inherited by the cf child, as the core limit is on POSIX.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // A write to a pipe whose reader went away fails (ERROR_NO_DATA) without any signal, and
  // there is no file-size signal: nothing to ignore. What goes through the C runtime's
  // standard streams keeps its bytes: text mode would add "\r" before every "\n" and stop
  // reading at a Ctrl-Z.
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
}

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
  // The runtime's argv holds the arguments in the system's code page, which cannot hold
  // every character; the UTF-16 command line can.
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (split == nullptr) return arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(narrow(split[i]));
  ::LocalFree(split);
  return arguments;
}

std::vector<std::pair<std::string, std::string>> processEnvironment() {
  std::vector<std::pair<std::string, std::string>> variables;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return variables;
  // "NAME=value" entries, each ended by a NUL, the whole ended by an empty one.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::wstring_view text(entry);
    // The search starts after the first character: the hidden per-drive folders
    // ("=C:=C:\work") begin with "=", and such an entry is left out.
    const std::size_t equals = text.find(L'=', 1);
    if (text.front() == L'=' || equals == std::wstring_view::npos) continue;
    variables.emplace_back(narrow(text.substr(0, equals)), narrow(text.substr(equals + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return variables;
}

}  // namespace platform
