#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace platform {

// The file name under which the system's loader finds version `majorVersion` of the
// shared library `stem`: "libcurl.so.4" on Linux and other ELF systems, "libcurl.4.dylib"
// on Apple systems, "libcurl-4.dll" on Windows (for stem "curl", version 4).
std::string sharedLibraryFileName(std::string_view stem, int majorVersion);

// A shared library loaded for good: it stays mapped until the process ends, so the
// functions taken from it stay valid.
class SharedLibrary {
 public:
  // Loads `fileName` through the system's search rules (POSIX dlopen with lazy binding and
  // local symbols; Windows LoadLibraryExW from the system folders and the program's own).
  // On failure the text is the loader's own (dlerror; Windows: the file name and the
  // system's message), Cause::NotFound.
  static util::Result<SharedLibrary> load(const std::string& fileName);

  // The address of the exported function `name`, or nullptr when the library has none.
  void* function(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace platform
