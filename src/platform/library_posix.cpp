#include <dlfcn.h>

#include <cerrno>

#include "platform/library.h"

namespace platform {

std::string sharedLibraryFileName(std::string_view stem, int majorVersion) {
#ifdef __APPLE__
  return "lib" + std::string(stem) + "." + std::to_string(majorVersion) + ".dylib";
#else
  return "lib" + std::string(stem) + ".so." + std::to_string(majorVersion);
#endif
}

SystemResult<SharedLibrary> SharedLibrary::load(const std::string& fileName) {
  SystemResult<SharedLibrary> result;
  result.value.handle_ = ::dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (result.value.handle_ == nullptr) {
    const char* reason = ::dlerror();
    result.error = SystemError{ENOENT, reason ? reason : fileName, "load", fileName};
  }
  return result;
}

void* SharedLibrary::function(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace platform
