#pragma once

#include <string>
#include <string_view>

#include "vpn/http_transport.h"

namespace vpn {

// What stands in the trace for every secret: the bearer token, credential headers and
// pre-shared keys.
inline constexpr const char* kHiddenValue = "[PRIVATE DATA HIDDEN]";

// Replaces the value of every "psk" member in a JSON text, wherever it is nested, with
// the placeholder. Works on the text itself, so a body that is not valid JSON is masked
// too and everything else keeps its bytes.
std::string maskSecretsInJson(std::string_view text);

// The copy of a request that the trace shows: credential headers and pre-shared keys
// hidden. The request that is sent stays as it is.
HttpRequest sanitize(const HttpRequest& request);

// "-H 'Name: value'" for every header, joined by single spaces.
std::string getHeadersForCurl(const HttpRequest& request);
// "curl -s -L -X METHOD HEADERS DATA URL" for the sanitized request.
std::string curlLine(const HttpRequest& sanitized);
// The request as written on the wire: request line, headers (Host, User-Agent and
// Content-Length included), an empty line, the body.
std::string dumpRequest(const HttpRequest& sanitized);
// The response dump shows this much of the body at most.
inline constexpr size_t kMaxDumpedBody = size_t{1} << 20;
// The response: status line, headers, an empty line, the body with secrets hidden; of a
// longer body its first kMaxDumpedBody bytes and a line "... [N more bytes not shown]".
std::string dumpResponse(const HttpResponse& response);

// Replaces every occurrence of `secret` with the placeholder (a last line of defence
// for texts that echo the token back).
std::string hideSecret(std::string text, const std::string& secret);

}  // namespace vpn
