#include <cstring>

#include "platform/library.h"
#include "platform/text_windows.h"
#include "platform/windows_api.h"

namespace platform {

// The Windows build sends through WinHTTP and loads no library of its own today; these
// keep the interface whole, so that code that does load one behaves as on POSIX.

std::string sharedLibraryFileName(std::string_view stem, int majorVersion) {
  return "lib" + std::string(stem) + "-" + std::to_string(majorVersion) + ".dll";
}

util::Result<SharedLibrary> SharedLibrary::load(const std::string& fileName) {
  util::Result<SharedLibrary> result;
  // Only the program's folder and the system's: never the current folder, where anyone
  // who can write there could plant a library of that name.
  HMODULE module = ::LoadLibraryExW(widen(fileName).c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    const DWORD code = ::GetLastError();
    // Whatever the loader's reason, the library is not there to be used, as a failing
    // dlopen reports it; the text is the loader's own and names the file, as on POSIX.
    result.err = util::Error(fileName + ": " + systemMessage(code), util::Cause::NotFound);
    return result;
  }
  result.value.handle_ = module;
  return result;
}

void* SharedLibrary::function(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  // A function's address as a plain pointer, the way dlsym gives it.
  void* plain = nullptr;
  static_assert(sizeof(plain) == sizeof(address), "function and data pointers differ in size");
  std::memcpy(&plain, &address, sizeof(plain));
  return plain;
}

}  // namespace platform
