#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_transport.h"
#include "vpn/secret_spellings.h"

namespace vpn {

// What stands in the trace for every secret: the bearer token, credential headers and
// pre-shared keys.
inline constexpr const char* kHiddenValue = "[PRIVATE DATA HIDDEN]";

// The secrets of one run that no trace output may show: the token that was sent, the
// pre-shared keys given on the command line and the password in the endpoint's user part.
// A service may repeat them anywhere (in a header, in a message) and in any spelling that
// reads back as the secret, so they are hidden wherever they occur, not only where a
// request carries them.
class Redactor {
 public:
  // Registers a secret. A text shorter than four bytes would match all over the trace
  // and is not hidden.
  void add(std::string_view secret);
  // The text with every spelling of a secret replaced by the placeholder: as it is, or
  // through any stack of up to three encodings in any order: JSON string escapes (short
  // forms such as "\/", "\u" with hex digits of either case, surrogate pairs),
  // percent-encoding of any byte (either case), form encoding ("+" for a blank). The whole
  // stretch of text that reads back as the secret is replaced, with every escape that
  // stands for a byte of it, even one that stands for a byte beside it too. Occurrences
  // that overlap (a secret inside another, or two secrets sharing bytes) become one
  // placeholder, so no part of either is left over. A text without secrets is returned as
  // it came, without a copy. The work grows with the length of the text times the number
  // of secrets, whatever the text holds.
  std::string hide(std::string text) const;
  // Where to cut `text` to keep at most its first `limit` bytes without leaving the start
  // of a secret before the cut: `limit`, or the start of a secret that runs across it.
  size_t safeCut(std::string_view text, size_t limit) const;
  // How far past `limit` safeCut reads: a text that goes on beyond that is cut the same
  // whatever follows.
  size_t safeCutReach() const { return kMostBytesPerSecretByte * (longest_ + 8); }

 private:
  std::vector<SecretPattern> secrets_;
  size_t longest_ = 0;
};

// Replaces the value of every "psk" member in a JSON text, wherever it is nested, with
// the placeholder. Works on the text itself, so a body that is not valid JSON is masked
// too and everything else keeps its bytes. JSON carried inside a string of the text (an
// error message quoting a request body), down to three strings deep, is masked the same
// way, its placeholder quoted as that string writes a quote; there a member counts only
// inside an object the string opens, so a string that merely names "psk" stays as it is.
std::string maskSecretsInJson(std::string_view text);

// The copy of a request that the trace shows: credential headers, pre-shared keys, the
// password in the URL's user part and the run's secrets hidden. The request that is sent
// stays as it is.
net::HttpRequest sanitize(const net::HttpRequest& request, const Redactor& secrets);

// The text as one single-quoted shell argument: a quote inside is written '\''.
std::string shellQuoted(std::string_view text);
// "-H 'Name: value'" for every header, joined by single spaces.
std::string getHeadersForCurl(const net::HttpRequest& request);
// "curl -s -L -X METHOD HEADERS DATA URL" for the sanitized request; the headers and the
// data are quoted so the line can be pasted into a shell. The URL is written as it is
// unless it holds a character that a shell reads specially; then it is quoted as well.
std::string curlLine(const net::HttpRequest& sanitized);
// The request as written on the wire: request line, headers (Host, User-Agent and
// Content-Length included), an empty line, the body.
std::string dumpRequest(const net::HttpRequest& sanitized);
// The response dump shows this much of the body at most.
inline constexpr size_t kMaxDumpedBody = size_t{1} << 20;
// The response: status line, headers, an empty line, the body; credential headers,
// "psk" members and the run's secrets hidden. Of a longer body its first kMaxDumpedBody
// bytes (fewer when a secret runs across that point: the cut comes before it) and a line
// "... [N more bytes not shown]". With `forTerminal`, the control characters of what the
// service sent are made visible as on standard output (terminal::visibleControls); the
// line ends of the dump itself stay.
// `bodySize` is the size of the whole body when `response.body` holds only its start,
// which must then reach at least dumpedBodyReads(secrets) bytes.
std::string dumpResponse(const net::HttpResponse& response, const Redactor& secrets, bool forTerminal,
                         std::optional<size_t> bodySize = std::nullopt);
// How much of a body the response dump reads: a longer body may be kept only this far.
inline size_t dumpedBodyReads(const Redactor& secrets) { return kMaxDumpedBody + secrets.safeCutReach(); }

// The text (an error about a request to `url`) with the password of the URL's user part
// hidden wherever the URL, or a URL that starts as it does, stands in the text: as it is
// written, or quoted as errors quote it.
std::string hideUrlPassword(std::string text, std::string_view url);

// Replaces every occurrence of `secret` with the placeholder (for an error text of the
// transport that may repeat the token).
std::string hideSecret(std::string text, const std::string& secret);

}  // namespace vpn
