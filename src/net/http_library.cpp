#include "net/http_library.h"

#include <dlfcn.h>

#include <string>

namespace net {
namespace {

// The run-time name of the library the program is built against (Debian's libcurl4).
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename F>
bool bind(void* handle, const char* name, F& slot, std::string& missing) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    if (missing.empty()) missing = name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

util::Result<const HttpLibrary*> load() {
  static HttpLibrary library;
  // Loaded for good: the library stays until the process ends.
  void* handle = ::dlopen(kLibraryName, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return {nullptr, util::Error(std::string("cannot load the HTTP library: ") + (reason ? reason : kLibraryName))};
  }
  CURLcode (*globalInit)(long) = nullptr;
  std::string missing;
  bool ok = bind(handle, "curl_global_init", globalInit, missing);
  ok = bind(handle, "curl_easy_init", library.easyInit, missing) && ok;
  ok = bind(handle, "curl_easy_cleanup", library.easyCleanup, missing) && ok;
  ok = bind(handle, "curl_easy_setopt", library.easySetopt, missing) && ok;
  ok = bind(handle, "curl_easy_perform", library.easyPerform, missing) && ok;
  ok = bind(handle, "curl_easy_getinfo", library.easyGetinfo, missing) && ok;
  ok = bind(handle, "curl_easy_strerror", library.easyStrerror, missing) && ok;
  ok = bind(handle, "curl_slist_append", library.slistAppend, missing) && ok;
  ok = bind(handle, "curl_slist_free_all", library.slistFreeAll, missing) && ok;
  if (!ok)
    return {nullptr, util::Error("cannot load the HTTP library: " + std::string(kLibraryName) + " has no " + missing)};
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return {nullptr, util::Error("cannot load the HTTP library: its initialisation failed")};
  }
  return {&library, {}};
}

}  // namespace

util::Result<const HttpLibrary*> httpLibrary() {
  static const util::Result<const HttpLibrary*> loaded = load();
  return loaded;
}

}  // namespace net
