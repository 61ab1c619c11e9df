#pragma once

// What every transport does the same way, whatever sends the bytes: the redirect loop,
// the choice of a proxy, the cap on a body, the form of an error and of a response head.
// Each transport sends one hop at a time and leaves everything else to these.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_transport.h"
#include "net/url.h"
#include "util/error.h"

namespace net {

// Bodies beyond this size are refused instead of exhausting memory.
inline constexpr size_t kMaxBody = size_t{1} << 30;
// The text of a body cut at kMaxBody.
inline constexpr const char* kBodyTooLarge = "response body too large";

// Makes room for `more` bytes at the end of a body as it arrives. The string's own growth
// would double a buffer of nearly kMaxBody to twice that, with the old one held while it
// is copied: three times the limit at the peak. Each step here at least doubles, and a
// step beyond a quarter of kMaxBody goes to kMaxBody at once, so the buffer and the one it
// is copied from never hold more than 1.25 x kMaxBody together. Every buffer keeps a few
// KiB after the body for the words an error message puts around it: the message is then
// made in the body's own buffer, not in a copy of a body that may be as large as kMaxBody.
void makeRoomForBody(std::string& body, size_t more);
// A first buffer for a body whose length the head declares: trusted up to a quarter of
// kMaxBody (the length is only a hint; the cap is still checked as the body arrives).
// True when the buffer was made.
bool reserveDeclaredBody(std::string& body, size_t length);

// Takes the body of one hop as it arrives: into the response, or, for an answer with
// status 200 to a request with a sink, into the sink. Either way it takes no more than
// kMaxBody bytes.
class BodyReceiver {
 public:
  BodyReceiver(HttpResponse& response, BodySink* sink) : response_(response), sink_(sink) {}

  // The head has arrived, with its status and the body's length if it declares one (a
  // hint for the buffer of a body that is kept). True when a buffer was made for it.
  bool begin(int status, std::optional<size_t> declared);
  bool begun() const { return begun_; }
  // False, and nothing is taken, when the piece would make the body longer than kMaxBody.
  bool take(const char* data, size_t size);

  size_t received() const { return received_; }
  bool tooLarge() const { return tooLarge_; }
  bool toSink() const { return toSink_; }

 private:
  HttpResponse& response_;
  BodySink* sink_;
  bool begun_ = false;
  bool toSink_ = false;
  bool tooLarge_ = false;
  size_t received_ = 0;
};

// The status code of a status line ("HTTP/1.1 200 OK"), 0 when it has none.
int statusOfLine(std::string_view statusLine);

// The length a "Content-Length" header among `headerLines` declares, if one does.
std::optional<size_t> declaredLength(const std::vector<std::string>& headerLines);

// The text a refused server certificate gives on every platform.
inline constexpr const char* kCertificateRefused = "SSL certificate problem: unable to get local issuer certificate";

// "Get \"URL\": reason": the method as a word, the URL quoted.
util::Error requestError(const std::string& method, const std::string& url, const std::string& reason);

// The proxy for a request to `target`: HTTPS_PROXY for https, HTTP_PROXY for http, none
// for a loopback host or a host that NO_PROXY names ("*" for every host; a name also
// covers its subdomains, with or without a leading dot; an address matches as written or
// by an IPv4 range such as 10.0.0.0/8). Empty means a direct connection.
std::string chooseProxy(const ParsedUrl& target, const ConnectionSettings& settings);

// Reads a response head into `response` line by line, as it arrives. A status line is
// only the first line of a header block: the answer's first line, or the first after a
// block's empty line (an interim 1xx answer, a proxy's answer to CONNECT); it starts the
// head afresh, so the final answer's head is what remains. Every other non-empty line is
// a header line and kept as received, even one that starts with "HTTP/" or holds no
// colon: taken for a status line, it would give the body another status than the one the
// transport reports.
class ResponseHeadReader {
 public:
  explicit ResponseHeadReader(HttpResponse& response) : response_(response) {}
  // Takes one line; the line end may still be on it.
  void take(std::string_view line);

 private:
  HttpResponse& response_;
  bool blockStart_ = true;
};

// Where a Location value points, read against the URL it came from: absolute, scheme-
// relative ("//host/..."), absolute path or relative path.
std::string resolveLocation(const ParsedUrl& from, std::string_view location);

// What one hop gives back: the response and, for a redirect, the absolute URL it points
// to. A hop that brings nothing back is an error instead.
struct Hop {
  HttpResponse response;
  std::string redirectUrl;
};

// Sends one request to `target` through `proxy` (empty: directly), without following a
// redirect.
using SendOneHop =
    std::function<util::Result<Hop>(const HttpRequest& request, const ParsedUrl& target, const std::string& proxy)>;

// The exchange of sendRequest (see http_transport.h) with `hop` sending each request.
util::Result<HttpResponse> followRedirects(const HttpRequest& original, const ConnectionSettings& settings,
                                           const SendOneHop& hop);

}  // namespace net
