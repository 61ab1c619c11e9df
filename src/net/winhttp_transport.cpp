#include "net/winhttp_transport.h"

// WinHTTP is Windows' own HTTP client, as libcurl is the one of Linux and macOS: this file
// is the Windows half of the transport, chosen by the build.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "net/transport_rules.h"
#include "net/url.h"
#include "util/strings.h"

namespace net {
namespace {

// A first buffer is sized from a declared length up to this much; beyond it, and when no
// length is declared, the buffer grows as the body arrives.
constexpr size_t kMaxReserve = kMaxBody / 4;
constexpr DWORD kReadChunk = 64 << 10;

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

struct HandleCloser {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Where a connection goes: the target, or the proxy in between.
struct Peer {
  std::string host;
  std::string port;
  bool proxy = false;
};

// The reason of a failed call, in the words the libcurl transport uses where both see
// the same thing, so that a user reads the same message on every platform.
std::string reasonFor(DWORD code, const Peer& peer) {
  switch (code) {
    // Windows documents the second for an untrusted certificate; wine reports the first.
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return kCertificateRefused;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "SSL: no alternative certificate subject name matches target host name '" + peer.host + "'";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "SSL certificate problem: certificate has expired";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return (peer.proxy ? "Could not resolve proxy: " : "Could not resolve host: ") + peer.host;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Failed to connect to " + peer.host + " port " + peer.port + ": Couldn't connect to server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "Recv failure: Connection reset by peer";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "Unsupported HTTP version in response";
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return "Too large response headers";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Out of memory";
    default:
      return "WinHTTP error " + std::to_string(code);
  }
}

// The proxy as a URL ("host:port" alone means http).
ParsedUrl proxyUrl(const std::string& proxy) {
  auto parsed = parseUrl(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy);
  if (parsed.err) parsed.value.host = parsed.value.authority = proxy;
  if (parsed.value.port.empty()) parsed.value.port = "1080";
  return parsed.value;
}

// The same growth as the libcurl transport's: at least doubling, and a step beyond
// kMaxReserve straight to kMaxBody, so that the buffer and the one it is copied from never
// hold more than 1.25 x kMaxBody together.
void makeRoom(std::string& body, size_t more) {
  const size_t needed = body.size() + more;
  if (needed <= body.capacity()) return;
  const size_t next = std::max(needed, 2 * body.capacity());
  body.reserve(next > kMaxReserve ? kMaxBody : next);
}

// Reads the body after the head has arrived; a broken or oversized body is marked on the
// response, as the libcurl transport marks it.
void readBody(HINTERNET request, HttpResponse& response) {
  DWORD length = 0;
  DWORD size = sizeof length;
  const bool declared = ::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                              WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX);
  if (declared && length <= kMaxReserve) response.body.reserve(length);
  char chunk[kReadChunk];
  while (true) {
    DWORD got = 0;
    if (!::WinHttpReadData(request, chunk, kReadChunk, &got)) {
      response.bodyComplete = false;
      response.bodyError = reasonFor(::GetLastError(), {});
      return;
    }
    if (got == 0) break;
    if (response.body.size() + got > kMaxBody) {
      response.bodyComplete = false;
      response.bodyError = kBodyTooLarge;
      return;
    }
    makeRoom(response.body, got);
    response.body.append(chunk, got);
  }
  // A connection closed before the declared length is a body cut short, though WinHTTP
  // may end the read without an error.
  if (declared && response.body.size() < length) {
    response.bodyComplete = false;
    response.bodyError =
        "transfer closed with " + std::to_string(length - response.body.size()) + " bytes remaining to read";
  }
}

// The response head as it came on the wire, for the status line and the headers of the
// trace.
void readHead(HINTERNET request, HttpResponse& response) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    response.status = static_cast<int>(status);
  }
  size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return;
  }
  raw.resize(size / sizeof(wchar_t));
  for (const std::string& line : util::split(narrow(raw), '\n')) takeHeaderLine(response, line);
}

std::string locationOf(const HttpResponse& response) {
  constexpr std::string_view kName = "location:";
  for (const std::string& line : response.headerLines) {
    if (line.size() > kName.size() && util::equalFold(std::string_view(line).substr(0, kName.size()), kName)) {
      return util::trimSpace(std::string_view(line).substr(kName.size()));
    }
  }
  return {};
}

HopResult sendOnce(const HttpRequest& request, const ParsedUrl& target, const std::string& proxy) {
  HopResult out;
  auto fail = [&](const std::string& reason) {
    out.err = requestError(request.method, request.url, reason);
    return out;
  };
  const bool secure = target.scheme == "https";
  Peer peer{target.host, target.port.empty() ? (secure ? "443" : "80") : target.port, false};
  std::wstring proxyText;
  if (!proxy.empty()) {
    ParsedUrl via = proxyUrl(proxy);
    peer = Peer{via.host, via.port, true};
    // WinHTTP takes "host:port", without scheme or user information.
    const bool ipv6 = via.host.find(':') != std::string::npos;
    proxyText = widen((ipv6 ? "[" + via.host + "]" : via.host) + ":" + via.port);
  }
  const std::wstring agent = widen(userAgent());
  // The proxy is given explicitly, or none: WinHTTP never falls back to the system's.
  Handle session(::WinHttpOpen(agent.c_str(),
                               proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                               proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxyText.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail(reasonFor(::GetLastError(), peer));
  // No time-out, as on every platform: a slow service is waited for.
  ::WinHttpSetTimeouts(session.get(), 0, 0, 0, 0);

  INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!target.port.empty()) {
    long long number = 0;
    if (!util::parseInt64(target.port, number) || number <= 0 || number > 65535) {
      return fail("invalid port " + target.port);
    }
    port = static_cast<INTERNET_PORT>(number);
  }
  Handle connection(::WinHttpConnect(session.get(), widen(target.host).c_str(), port, 0));
  if (!connection) return fail(reasonFor(::GetLastError(), peer));

  // The request URI goes out as the caller wrote it (names in it are percent-encoded
  // already), not escaped a second time.
  const std::wstring method = widen(request.method);
  const std::wstring uri = widen(target.requestUri);
  const DWORD flags =
      (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  Handle handle(::WinHttpOpenRequest(connection.get(), method.c_str(), uri.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!handle) return fail(reasonFor(::GetLastError(), peer));
  // Redirects are followed by followRedirects, which knows where the credentials may go;
  // cookies are never kept.
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  ::WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += widen(name + ": " + value) + L"\r\n";
  if (!headers.empty() && !::WinHttpAddRequestHeaders(handle.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return fail(reasonFor(::GetLastError(), peer));
  }

  void* body = request.body ? const_cast<char*>(request.body->data()) : WINHTTP_NO_REQUEST_DATA;
  const DWORD bodySize = request.body ? static_cast<DWORD>(request.body->size()) : 0;
  if (!::WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, 0) ||
      !::WinHttpReceiveResponse(handle.get(), nullptr)) {
    return fail(reasonFor(::GetLastError(), peer));
  }

  readHead(handle.get(), out.response);
  if (request.method != "HEAD") readBody(handle.get(), out.response);
  std::string location = locationOf(out.response);
  if (!location.empty()) out.redirectUrl = resolveLocation(target, location);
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
