#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/environment.h"
#include "util/error.h"

namespace net {

// Takes the body of an answer piece by piece, as it arrives.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The piece is valid during the call only.
  virtual void take(std::string_view piece) = 0;
};

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order
  std::optional<std::string> body;
  // When set, the body of an answer with status 200 (after redirects) goes here as it
  // arrives, and the response's body stays empty; every other answer's body is kept
  // whole in the response, as without a sink.
  BodySink* bodySink = nullptr;
};

struct HttpResponse {
  int status = 0;
  std::string statusLine;                // "HTTP/1.1 200 OK"
  std::vector<std::string> headerLines;  // "Name: value", as received
  std::string body;
  bool bodyToSink = false;   // the body went to the request's sink, not into `body`
  bool bodyComplete = true;  // false when the connection broke mid-body
  std::string bodyError;
};

// Where certificates and proxies come from: SSL_CERT_FILE, SSL_CERT_DIR, and HTTPS_PROXY,
// HTTP_PROXY and NO_PROXY (upper case first, then lower case).
struct ConnectionSettings {
  std::string caFile;
  std::string caDir;
  std::string httpsProxy;
  std::string httpProxy;
  std::string noProxy;
  static ConnectionSettings fromEnvironment(const util::Environment& environment);
};

// Sends one request through the platform's HTTP client (libcurl; WinHTTP on Windows) and
// follows redirects (at most 10): 301, 302 and 303 turn a POST
// or PUT into a GET without body, 307 and 308 keep method and body. The service's
// credentials ("X-Auth-Token", "X-Auth-Project-Id") go only to the origin of the first
// request, never to another host, port or scheme. Certificates are always verified
// (the system's trust store, or the settings' files where the platform reads them);
// proxies come from the settings, and a loopback address is never proxied. No time-out.
// An error means no response was received; its text names the method and URL. A
// redirect from https to http is refused. A body beyond 1 GiB is not read further: the
// response comes back with the part read (or sent to the sink) and bodyComplete false.
util::Result<HttpResponse> sendRequest(const HttpRequest& request, const ConnectionSettings& settings = {});

// Refuses a header value that holds a control character (CR, LF, NUL, the other C0 bytes
// but tab, DEL): sent as it is, a line end would close the header early and pass the rest
// as headers of its own. The error names the header, never its value, which may be the
// token. sendRequest refuses such a request too.
util::Error checkHeaderValues(const HttpRequest& request);

// Loads and sets up the HTTP client library once per process; sendRequest does so itself
// when it has not been done. Calling it early moves that cost (mapping the library and
// the ones it needs, reading the TLS configuration) to where it can overlap with
// something else.
void prepareHttpClient();

// How a request reaches the service. The command object is handed one; tests hand it a
// fake that answers without a network.
class Transport {
 public:
  virtual ~Transport() = default;
  // Gets ready to send, ahead of the first request, so that the cost can overlap with
  // other work. Sending does it anyway when it was not done.
  virtual void prepare() {}
  // Sends the request (following redirects as sendRequest does). An error means no
  // response was received.
  virtual util::Result<HttpResponse> send(const HttpRequest& request) = 0;
};

// The real transport of the platform (CurlTransport, or WinHttpTransport on Windows),
// with the certificate and proxy settings of the environment.
std::unique_ptr<Transport> makeSystemTransport(const util::Environment& environment);

// The User-Agent sent with every request.
const std::string& userAgent();

}  // namespace net
