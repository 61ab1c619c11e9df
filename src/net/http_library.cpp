/*
 * Opens libcurl at run time and fills a table of function pointers through which requests call it.
 * load resolves every name first and runs the global initialisation last, so a table is handed out
 * only when both succeeded. httpLibrary keeps the outcome for the life of the process, a failure
 * included: it is not tried again.
 */
#include "net/http_library.h"

#include <string>

#include "platform/library.h"

namespace net {
namespace {

// F is deduced from the slot, so the symbol is cast to the type declared there; nothing checks
// that type against the library.
template <typename F>
bool bind(const platform::SharedLibrary& handle, const char* name, F& slot, std::string& missing) {
  void* symbol = handle.function(name);
  if (symbol == nullptr) {
    if (missing.empty()) missing = name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

util::Result<const HttpLibrary*> load() {
  // Static because callers keep the returned pointer after load ends.
  static HttpLibrary library;
  // The run-time name of the library the program is built against (Debian's libcurl4).
  const std::string libraryName = platform::sharedLibraryFileName("curl", 4);
  // Loaded for good: the library stays until the process ends.
  auto loaded = platform::SharedLibrary::load(libraryName);
  if (loaded.err) return {nullptr, util::Error("cannot load the HTTP library: " + loaded.err.text())};
  const platform::SharedLibrary& handle = loaded.value;
  CURLcode (*globalInit)(long) = nullptr;
  std::string missing;
  bool ok = bind(handle, "curl_global_init", globalInit, missing);
  // bind stands before && so that it runs even after a failure; missing still names the first
  // absent function.
  ok = bind(handle, "curl_easy_init", library.easyInit, missing) && ok;
  ok = bind(handle, "curl_easy_cleanup", library.easyCleanup, missing) && ok;
  ok = bind(handle, "curl_easy_setopt", library.easySetopt, missing) && ok;
  ok = bind(handle, "curl_easy_perform", library.easyPerform, missing) && ok;
  ok = bind(handle, "curl_easy_getinfo", library.easyGetinfo, missing) && ok;
  ok = bind(handle, "curl_easy_strerror", library.easyStrerror, missing) && ok;
  ok = bind(handle, "curl_slist_append", library.slistAppend, missing) && ok;
  ok = bind(handle, "curl_slist_free_all", library.slistFreeAll, missing) && ok;
  if (!ok) return {nullptr, util::Error("cannot load the HTTP library: " + libraryName + " has no " + missing)};
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return {nullptr, util::Error("cannot load the HTTP library: its initialisation failed")};
  }
  return {&library, {}};
}

}  // namespace

util::Result<const HttpLibrary*> httpLibrary() {
  // Initialising a local static is thread-safe: threads calling at once wait for a single load.
  static const util::Result<const HttpLibrary*> loaded = load();
  return loaded;
}

}  // namespace net
