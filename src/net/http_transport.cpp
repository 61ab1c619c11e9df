#include "net/http_transport.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "net/curl_transport.h"
#include "net/http_library.h"
#include "net/transport_rules.h"
#include "net/url.h"
#include "platform/memory.h"
#include "util/strings.h"

namespace net {
namespace {

// Of the receive buffer only what a read fills is ever touched, so a large one costs a
// short answer nothing and saves a long one reads and calls of the listing reader.
constexpr long kReceiveBuffer = 512L << 10;

struct Exchange {
  explicit Exchange(BodySink* sink) : head(response), body(response, sink) {}
  HttpResponse response;
  ResponseHeadReader head;
  BodyReceiver body;
};

// Called when the first piece of the body arrives, or after the exchange when none did:
// the head is then the final one. With the length known in advance a body that is kept is
// read into one buffer of its size, not into one that doubles as it grows, copying what
// it holds each time (a long answer is tens of megabytes), and that buffer is backed by
// huge pages where it spans them, which takes one page fault per 2 MiB instead of 512.
// The header is only a hint: the limit is still checked as the body arrives.
void beginBody(Exchange& ex) {
  HttpResponse& response = ex.response;
  if (ex.body.begin(statusOfLine(response.statusLine), declaredLength(response.headerLines))) {
    platform::adviseHugePages(response.body.data(), response.body.capacity());
  }
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  static_cast<Exchange*>(user)->head.take(std::string_view(data, size * n));
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  if (!ex->body.begun()) beginBody(*ex);
  return ex->body.take(data, size * n) ? size * n : 0;
}

struct CurlSlist {
  explicit CurlSlist(const HttpLibrary& library) : lib(library) {}
  ~CurlSlist() { lib.slistFreeAll(list); }
  CurlSlist(const CurlSlist&) = delete;
  CurlSlist& operator=(const CurlSlist&) = delete;
  void add(const std::string& line) { list = lib.slistAppend(list, line.c_str()); }
  const HttpLibrary& lib;
  curl_slist* list = nullptr;
};

util::Result<Hop> sendOnce(const HttpRequest& request, const std::string& proxy, const ConnectionSettings& settings) {
  util::Result<Hop> out;
  auto library = httpLibrary();
  if (library.err) {
    out.err = requestError(request.method, request.url, library.err.text());
    return out;
  }
  const HttpLibrary& lib = *library.value;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(lib.easyInit(), lib.easyCleanup);
  if (!curl) {
    out.err = requestError(request.method, request.url, "cannot create HTTP client");
    return out;
  }
  CURL* h = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  Exchange ex(request.bodySink);
  CurlSlist headers(lib);
  // "Name;" is how the library is told to send a header with an empty value ("Name:"
  // alone would remove the header).
  for (const auto& [name, value] : request.headers) headers.add(value.empty() ? name + ";" : name + ": " + value);
  headers.add("Expect:");

  lib.easySetopt(h, CURLOPT_URL, request.url.c_str());
  lib.easySetopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  lib.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
  lib.easySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  lib.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easySetopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  lib.easySetopt(h, CURLOPT_USERAGENT, userAgent().c_str());
  lib.easySetopt(h, CURLOPT_HTTPHEADER, headers.list);
  lib.easySetopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  lib.easySetopt(h, CURLOPT_HEADERDATA, &ex);
  lib.easySetopt(h, CURLOPT_WRITEFUNCTION, onBody);
  lib.easySetopt(h, CURLOPT_WRITEDATA, &ex);
  // A long answer arrives in fewer, larger pieces: fewer reads and fewer calls of onBody.
  lib.easySetopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  lib.easySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) lib.easySetopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
  if (!settings.caDir.empty()) lib.easySetopt(h, CURLOPT_CAPATH, settings.caDir.c_str());

  // The redirect loop chose the proxy (chooseProxy); NO_PROXY goes to the library as well,
  // which also understands address ranges in it.
  lib.easySetopt(h, CURLOPT_PROXY, proxy.c_str());
  if (!settings.noProxy.empty()) lib.easySetopt(h, CURLOPT_NOPROXY, settings.noProxy.c_str());

  if (request.method == "GET") {
    lib.easySetopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    lib.easySetopt(h, CURLOPT_NOBODY, 1L);
  } else {
    lib.easySetopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    lib.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    lib.easySetopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }

  CURLcode rc = lib.easyPerform(h);
  long status = 0;
  lib.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
  ex.response.status = static_cast<int>(status);
  if (!ex.body.begun()) beginBody(ex);
  if (rc != CURLE_OK) {
    std::string reason = errorBuffer[0] ? errorBuffer : lib.easyStrerror(rc);
    if (ex.body.tooLarge()) reason = kBodyTooLarge;
    bool gotHeaders = status > 0 && !ex.response.statusLine.empty();
    if (gotHeaders && (rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_WRITE_ERROR ||
                       rc == CURLE_BAD_CONTENT_ENCODING)) {
      // The answer arrived but its body did not arrive whole.
      ex.response.bodyComplete = false;
      ex.response.bodyError = reason;
      out.value.response = std::move(ex.response);
      return out;
    }
    out.err = requestError(request.method, request.url, reason);
    return out;
  }
  char* location = nullptr;
  if (lib.easyGetinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) out.value.redirectUrl = location;
  out.value.response = std::move(ex.response);
  return out;
}

}  // namespace

void prepareHttpClient() { (void)httpLibrary(); }

util::Result<HttpResponse> sendRequest(const HttpRequest& request, const ConnectionSettings& settings) {
  return followRedirects(request, settings,
                         [&settings](const HttpRequest& hop, const ParsedUrl&, const std::string& proxy) {
                           return sendOnce(hop, proxy, settings);
                         });
}

CurlTransport::CurlTransport(const util::Environment& environment)
    : settings_(ConnectionSettings::fromEnvironment(environment)) {}

void CurlTransport::prepare() { prepareHttpClient(); }

util::Result<HttpResponse> CurlTransport::send(const HttpRequest& request) { return sendRequest(request, settings_); }

std::unique_ptr<Transport> makeSystemTransport(const util::Environment& environment) {
  return std::make_unique<CurlTransport>(environment);
}

}  // namespace net
