/*
 * Carries one request through a chain of WinHTTP handles, session, connection and request, each
 * opened from the one before and closed in reverse order by its owner. The calls block: the
 * request goes out whole, the head is read and reported through onHead, then the body passes
 * through one reused buffer to onBody until it ends, fails or is stopped. A failed open, send or
 * receive becomes the result's error, while a failed body read is kept in the answer beside the
 * status and head.
 */
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string_view>

#include "platform/http_client.h"
#include "platform/text_windows.h"

namespace platform {
namespace {

// The most bytes one read asks for, 65536; a piece given to onBody may be smaller.
constexpr DWORD kReadChunk = 64 << 10;

// unique_ptr calls this only for a non-null handle, so a failed open closes nothing.
struct HandleCloser {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

util::Cause causeOf(DWORD code) {
  switch (code) {
    // Windows documents 12175 for an untrusted certificate; wine reports 12157.
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return util::Cause::CertificateUntrusted;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return util::Cause::CertificateName;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return util::Cause::CertificateDate;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return util::Cause::NameNotResolved;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return util::Cause::CannotConnect;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return util::Cause::ConnectionBroken;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return util::Cause::InvalidResponse;
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return util::Cause::HeadTooLarge;
    case ERROR_NOT_ENOUGH_MEMORY:
      return util::Cause::OutOfMemory;
    // Codes without a case of their own stay distinguishable by the number lastError puts in the
    // text.
    default:
      return util::Cause::Other;
  }
}

// The failure the last WinHTTP call left, by its number.
util::Error lastError() {
  // Read before anything else, since a later system call or an allocation could overwrite the
  // thread's last error.
  const DWORD code = ::GetLastError();
  return util::Error("WinHTTP error " + std::to_string(code), causeOf(code));
}

// The head as it came on the wire, without the interim responses.
std::string rawHead(HINTERNET request) {
  // The first query has no buffer and is meant to fail, leaving the needed size in bytes,
  // terminator included. For a head of 100 characters that is 202; the second query succeeds and
  // sets 200, without the terminator, so the final resize keeps 100.
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  raw.resize(size / sizeof(wchar_t));
  return narrow(raw);
}

}  // namespace

util::Result<SystemHttpAnswer> exchangeWithSystemClient(
    const SystemHttpRequest& request, const std::function<void(int, std::optional<std::uint64_t>)>& onHead,
    const std::function<bool(const char*, std::size_t)>& onBody) {
  util::Result<SystemHttpAnswer> result;
  // Takes the error number before the return destroys the handles, as closing them could change
  // it.
  auto fail = [&result] {
    result.err = lastError();
    return result;
  };
  SystemHttpAnswer& answer = result.value;
  const std::wstring agent = widen(request.userAgent);
  const std::wstring proxy = widen(request.proxy);
  // The proxy is given explicitly, or none: WinHTTP never falls back to the system's.
  Handle session(::WinHttpOpen(agent.c_str(),
                               proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                               proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail();
  // No time-out: a slow service is waited for, as on every system.
  ::WinHttpSetTimeouts(session.get(), 0, 0, 0, 0);

  // INTERNET_DEFAULT_PORT lets WinHTTP pick 80 or 443 by the secure flag given to the request
  // below.
  const INTERNET_PORT port = request.port == 0 ? INTERNET_DEFAULT_PORT : request.port;
  Handle connection(::WinHttpConnect(session.get(), widen(request.host).c_str(), port, 0));
  if (!connection) return fail();

  const std::wstring method = widen(request.method);
  const std::wstring uri = widen(request.requestUri);
  const DWORD flags =
      (request.secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  Handle handle(::WinHttpOpenRequest(connection.get(), method.c_str(), uri.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!handle) return fail();
  // Redirects are the caller's, who knows where credentials may go; no cookie is kept.
  // Certificate checks are left as they are: on.
  DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  ::WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += widen(name + ": " + value) + L"\r\n";
  if (!headers.empty() && !::WinHttpAddRequestHeaders(handle.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return fail();
  }

  // WinHTTP's parameter is not const, though it only reads the data. The total length passed below
  // equals the length of this buffer, so one call sends the whole body.
  void* body = request.body ? const_cast<char*>(request.body->data()) : WINHTTP_NO_REQUEST_DATA;
  const DWORD bodySize = request.body ? static_cast<DWORD>(request.body->size()) : 0;
  if (!::WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize, bodySize, 0) ||
      !::WinHttpReceiveResponse(handle.get(), nullptr)) {
    return fail();
  }

  DWORD number = 0;
  DWORD size = sizeof number;
  if (::WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &number, &size, WINHTTP_NO_HEADER_INDEX)) {
    answer.status = static_cast<int>(number);
  }
  answer.head = rawHead(handle.get());
  std::optional<std::uint64_t> declared;
  // The status query also wrote to size, so it is set again. Without a Content-Length the query
  // fails and declared stays empty, which onHead can tell from a declared length of 0.
  size = sizeof number;
  if (::WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &number, &size, WINHTTP_NO_HEADER_INDEX)) {
    declared = number;
  }
  onHead(answer.status, declared);
  // An answer to HEAD has no body even when it declares a length; onHead has been called all the
  // same.
  if (request.method == "HEAD") return result;

  auto chunk = std::make_unique<char[]>(kReadChunk);
  while (true) {
    DWORD got = 0;
    if (!::WinHttpReadData(handle.get(), chunk.get(), kReadChunk, &got)) {
      answer.bodyError = lastError();
      return result;
    }
    if (got == 0) return result;
    // The next read overwrites the chunk, so onBody must use or copy the bytes before it returns.
    if (!onBody(chunk.get(), got)) {
      answer.stopped = true;
      return result;
    }
  }
}

}  // namespace platform
