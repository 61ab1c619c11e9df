#pragma once

// The HTTP client library is loaded when the first request is prepared, not when the
// process starts: a run that sends nothing (the metadata answer, an option listing, a usage
// error) then never maps the library and the thirty libraries it needs, and a run that
// sends loads them while the cloud CLI is busy handing out the token.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "util/error.h"

namespace net {

// The library's functions this program calls.
struct HttpLibrary {
  CURL* (*easyInit)();
  void (*easyCleanup)(CURL*);
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*easyStrerror)(CURLcode);
  curl_slist* (*slistAppend)(curl_slist*, const char*);
  void (*slistFreeAll)(curl_slist*);
};

// Loads and initialises the library on the first call and hands out the same result on
// every later one. The error says why the library cannot be used.
util::Result<const HttpLibrary*> httpLibrary();

}  // namespace net
