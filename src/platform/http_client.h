#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/error.h"

namespace platform {

// The system's own HTTP client, for the one system that has one the program uses:
// WinHTTP on Windows (http_client_windows.cpp). Linux and macOS send through libcurl,
// opened with library.h, so this interface has no POSIX file. It makes one exchange and
// nothing more: it follows no redirect, keeps no cookie, never waits with a time-out,
// always verifies the server's certificate against the system's store, and uses the proxy
// it is given and no other (the system's proxy setting is never consulted). Choosing the
// proxy, following redirects, capping the body and wording failures are the caller's.

struct SystemHttpRequest {
  std::string method;
  std::string host;        // without brackets
  std::uint16_t port = 0;  // 0: the scheme's default, which is then named nowhere in the request
  bool secure = false;     // https
  std::string requestUri;  // path and query, sent as they are (not escaped again)
  std::vector<std::pair<std::string, std::string>> headers;
  const std::string* body = nullptr;  // none when null
  std::string proxy;                  // "host:port", empty for a direct connection
  std::string userAgent;
};

// What arrived of an answer whose head came in. A failure before the head is the
// exchange's error; its cause (util/error.h) says what kind it was, its text is the
// system's error number ("WinHTTP error 12002").
struct SystemHttpAnswer {
  int status = 0;
  // The response head as received: the status line and the header lines, each ended by
  // CRLF (interim responses are not included).
  std::string head;
  bool stopped = false;   // onBody asked to stop
  util::Error bodyError;  // what ended reading the body early, of the same kinds
};

// Sends `request` and hands the body to `onBody` piece by piece as it arrives; onBody
// returns false to stop reading. `onHead` is called once the head has arrived, before the
// first piece, with the status and the declared length when there is one, so the caller
// can choose where the body goes and size its buffer.
util::Result<SystemHttpAnswer> exchangeWithSystemClient(
    const SystemHttpRequest& request, const std::function<void(int, std::optional<std::uint64_t>)>& onHead,
    const std::function<bool(const char*, std::size_t)>& onBody);

}  // namespace platform
