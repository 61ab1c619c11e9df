#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/http_transport.h"

namespace vpn {

// What stands in the trace for every secret: the bearer token, credential headers and
// pre-shared keys.
inline constexpr const char* kHiddenValue = "[PRIVATE DATA HIDDEN]";

// The secrets of one run that no trace output may show: the token that was sent and the
// pre-shared keys given on the command line. A service may repeat them anywhere (in a
// header, in a message), so they are hidden wherever they occur, not only where a
// request carries them.
class Redactor {
 public:
  // Registers a secret. A text shorter than four bytes would match all over the trace
  // and is not hidden. The secret is also hidden as it reads inside a JSON text, where
  // quotes, backslashes and the like come escaped.
  void add(std::string_view secret);
  // The text with every occurrence of a secret replaced by the placeholder. Occurrences
  // that overlap (a secret inside another, or two secrets sharing bytes) become one
  // placeholder, so no part of either is left over. A text without secrets is returned
  // as it came, without a copy.
  std::string hide(std::string text) const;

 private:
  std::vector<std::string> secrets_;
};

// Replaces the value of every "psk" member in a JSON text, wherever it is nested, with
// the placeholder. Works on the text itself, so a body that is not valid JSON is masked
// too and everything else keeps its bytes.
std::string maskSecretsInJson(std::string_view text);

// The copy of a request that the trace shows: credential headers, pre-shared keys and
// the run's secrets hidden. The request that is sent stays as it is.
net::HttpRequest sanitize(const net::HttpRequest& request, const Redactor& secrets);

// The text as one single-quoted shell argument: a quote inside is written '\''.
std::string shellQuoted(std::string_view text);
// "-H 'Name: value'" for every header, joined by single spaces.
std::string getHeadersForCurl(const net::HttpRequest& request);
// "curl -s -L -X METHOD HEADERS DATA URL" for the sanitized request; the headers and the
// data are quoted so the line can be pasted into a shell, the URL is written as it is.
std::string curlLine(const net::HttpRequest& sanitized);
// The request as written on the wire: request line, headers (Host, User-Agent and
// Content-Length included), an empty line, the body.
std::string dumpRequest(const net::HttpRequest& sanitized);
// The response dump shows this much of the body at most.
inline constexpr size_t kMaxDumpedBody = size_t{1} << 20;
// The response: status line, headers, an empty line, the body; credential headers and
// "psk" members hidden (the run's secrets are hidden when the trace entry is written).
// Of a longer body its first kMaxDumpedBody bytes and a line "... [N more bytes not shown]".
std::string dumpResponse(const net::HttpResponse& response);

// Replaces every occurrence of `secret` with the placeholder (for an error text of the
// transport that may repeat the token).
std::string hideSecret(std::string text, const std::string& secret);

}  // namespace vpn
