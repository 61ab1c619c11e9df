/*
 * Maps the class onto dlopen and dlsym; a failed load leaves the handle null and carries the
 * loader's text.
 */
#include <dlfcn.h>

#include "platform/library.h"

namespace platform {

std::string sharedLibraryFileName(std::string_view stem, int majorVersion) {
#ifdef __APPLE__
  return "lib" + std::string(stem) + "." + std::to_string(majorVersion) + ".dylib";
#else
  return "lib" + std::string(stem) + ".so." + std::to_string(majorVersion);
#endif
}

util::Result<SharedLibrary> SharedLibrary::load(const std::string& fileName) {
  util::Result<SharedLibrary> result;
  result.value.handle_ = ::dlopen(fileName.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (result.value.handle_ == nullptr) {
    // dlerror clears its message when read, so it is called once and the pointer kept.
    const char* reason = ::dlerror();
    result.err = util::Error(reason ? reason : fileName, util::Cause::NotFound);
  }
  return result;
}

void* SharedLibrary::function(const char* name) const {
  // Where RTLD_DEFAULT is null, dlsym would otherwise search the symbols already loaded in the
  // process.
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace platform
