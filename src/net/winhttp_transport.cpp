#include "net/winhttp_transport.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "net/transport_rules.h"
#include "net/url.h"
#include "platform/http_client.h"
#include "util/strings.h"

namespace net {
namespace {

// Where a connection goes: the target, or the proxy in between.
struct Peer {
  std::string host;
  std::string port;
  bool proxy = false;
};

// The reason of a failure, in the words the libcurl transport uses where both see the
// same thing, so that a user reads the same message on every platform.
std::string reasonFor(const util::Error& failure, const Peer& peer) {
  switch (failure.cause()) {
    case util::Cause::CertificateUntrusted:
      return kCertificateRefused;
    case util::Cause::CertificateName:
      return "SSL: no alternative certificate subject name matches target host name '" + peer.host + "'";
    case util::Cause::CertificateDate:
      return "SSL certificate problem: certificate has expired";
    case util::Cause::NameNotResolved:
      return (peer.proxy ? "Could not resolve proxy: " : "Could not resolve host: ") + peer.host;
    case util::Cause::CannotConnect:
      return "Failed to connect to " + peer.host + " port " + peer.port + ": Couldn't connect to server";
    case util::Cause::ConnectionBroken:
      return "Recv failure: Connection reset by peer";
    case util::Cause::InvalidResponse:
      return "Unsupported HTTP version in response";
    case util::Cause::HeadTooLarge:
      return "Too large response headers";
    case util::Cause::OutOfMemory:
      return "Out of memory";
    default:
      break;
  }
  return failure.text();
}

// The proxy as a URL ("host:port" alone means http, and no port means 1080).
ParsedUrl proxyUrl(const std::string& proxy) {
  auto parsed = parseUrl(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy);
  if (parsed.err) parsed.value.host = parsed.value.authority = proxy;
  if (parsed.value.port.empty()) parsed.value.port = "1080";
  return parsed.value;
}

std::optional<std::uint16_t> portNumber(const std::string& text) {
  auto number = util::parseInt64(text);
  if (!number || *number <= 0 || *number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*number);
}

// libcurl's words for a chunk size it cannot read.
constexpr const char* kBadChunkSize = "Illegal or missing hexadecimal sequence in chunked-encoding";

// The value of the first header of that name ("location:"), without the blanks around it;
// empty when there is none.
std::string headerValue(const HttpResponse& response, std::string_view nameAndColon) {
  for (const std::string& line : response.headerLines) {
    std::string_view header = line;
    if (header.size() > nameAndColon.size() && util::equalFold(header.substr(0, nameAndColon.size()), nameAndColon)) {
      return util::trimSpace(header.substr(nameAndColon.size()));
    }
  }
  return {};
}

util::Result<Hop> sendOnce(const HttpRequest& request, const ParsedUrl& target, const std::string& proxy) {
  util::Result<Hop> out;
  auto fail = [&](const std::string& reason) {
    out.err = requestError(request.method, request.url, reason);
    return out;
  };
  platform::SystemHttpRequest call;
  call.method = request.method;
  call.host = target.host;
  call.secure = target.scheme == "https";
  // An http URL without a port leaves the port to WinHTTP: one given explicitly would be
  // written into the URL that a proxy receives, a port the user never wrote. For https the
  // port is always given: the tunnel a proxy is asked for names it ("CONNECT host:443"),
  // and left to WinHTTP, wine's names port 0 there.
  Peer peer{target.host, target.port.empty() ? (call.secure ? "443" : "80") : target.port, false};
  if (call.secure || !target.port.empty()) {
    auto port = portNumber(peer.port);
    if (!port) return fail("invalid port " + peer.port);
    call.port = *port;
  }
  call.requestUri = target.requestUri;
  call.headers = request.headers;
  call.body = request.body ? &*request.body : nullptr;
  call.userAgent = userAgent();
  if (!proxy.empty()) {
    ParsedUrl via = proxyUrl(proxy);
    peer = Peer{via.host, via.port, true};
    const bool ipv6 = via.host.find(':') != std::string::npos;
    call.proxy = (ipv6 ? "[" + via.host + "]" : via.host) + ":" + via.port;
  }

  HttpResponse& response = out.value.response;
  BodyReceiver body(response, request.bodySink);
  std::optional<std::uint64_t> declared;
  auto result = platform::exchangeWithSystemClient(
      call,
      [&](int status, std::optional<std::uint64_t> length) {
        declared = length;
        std::optional<size_t> hint;
        if (length && *length <= kMaxBody) hint = static_cast<size_t>(*length);
        body.begin(status, hint);
      },
      [&](const char* data, size_t size) {
        // WinHTTP hands over what follows a declared length as well; libcurl ends the body
        // at the length, and so does this.
        if (declared) size = static_cast<size_t>(std::min<std::uint64_t>(size, *declared - body.received()));
        return body.take(data, size) && (!declared || body.received() < *declared);
      });
  if (result.err) return fail(reasonFor(result.err, peer));

  const platform::SystemHttpAnswer& answer = result.value;
  response.status = answer.status;
  ResponseHeadReader head(response);
  for (const std::string& line : util::split(answer.head, '\n')) head.take(line);
  if (body.tooLarge()) {
    response.bodyComplete = false;
    response.bodyError = kBodyTooLarge;
  } else if (answer.bodyError) {
    response.bodyComplete = false;
    response.bodyError = reasonFor(answer.bodyError, peer);
    // WinHTTP names no cause when it cannot read the chunks of a body (a size line that is
    // no hexadecimal number ends the read with an internal error number): libcurl's words.
    const bool unnamed =
        answer.bodyError.cause() == util::Cause::Other || answer.bodyError.cause() == util::Cause::InvalidResponse;
    if (unnamed && util::equalFold(headerValue(response, "transfer-encoding:"), "chunked"))
      response.bodyError = kBadChunkSize;
  } else if (declared && body.received() < *declared && request.method != "HEAD") {
    // A connection closed before the declared length is a body cut short, though WinHTTP
    // may end the read without an error.
    response.bodyComplete = false;
    response.bodyError =
        "transfer closed with " + std::to_string(*declared - body.received()) + " bytes remaining to read";
  }
  std::string location = headerValue(response, "location:");
  if (!location.empty()) out.value.redirectUrl = resolveLocation(target, location);
  return out;
}

}  // namespace

void prepareHttpClient() {}

util::Result<HttpResponse> sendRequest(const HttpRequest& request, const ConnectionSettings& settings) {
  return followRedirects(request, settings, sendOnce);
}

WinHttpTransport::WinHttpTransport(const util::Environment& environment)
    : settings_(ConnectionSettings::fromEnvironment(environment)) {}

util::Result<HttpResponse> WinHttpTransport::send(const HttpRequest& request) {
  return sendRequest(request, settings_);
}

std::unique_ptr<Transport> makeSystemTransport(const util::Environment& environment) {
  return std::make_unique<WinHttpTransport>(environment);
}

}  // namespace net
