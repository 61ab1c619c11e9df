#include "vpn/request_trace.h"

#include <algorithm>

#include "json/encode.h"
#include "net/url.h"
#include "util/format.h"
#include "util/strings.h"

namespace vpn {
namespace {

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Scans a JSON string token starting at text[i] (a double quote); returns the index
// after it and its decoded content (escapes resolved enough to compare keys).
size_t scanString(std::string_view text, size_t i, std::string* decoded) {
  ++i;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') return i + 1;
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[i + 1];
      if (decoded) {
        if (e == 'u' && i + 5 < text.size() && util::isHexDigit(text[i + 2]) && util::isHexDigit(text[i + 3]) &&
            util::isHexDigit(text[i + 4]) && util::isHexDigit(text[i + 5])) {
          unsigned cp = static_cast<unsigned>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
          if (cp < 0x80) {
            decoded->push_back(static_cast<char>(cp));
          } else {
            decoded->push_back('?');
          }
          i += 6;
          continue;
        }
        decoded->push_back(e);
      }
      i += 2;
      continue;
    }
    if (decoded) decoded->push_back(c);
    ++i;
  }
  return i;
}

// Index after the JSON value starting at text[i]: a string, or a balanced object or
// array, or a run of literal characters.
size_t skipValue(std::string_view text, size_t i) {
  if (i >= text.size()) return i;
  if (text[i] == '"') return scanString(text, i, nullptr);
  if (text[i] == '{' || text[i] == '[') {
    int depth = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '"') {
        i = scanString(text, i, nullptr);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        --depth;
        if (depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !isSpaceByte(text[i])) ++i;
  return i;
}

std::string maskHeaderValue(const std::string& name, const std::string& value) {
  if (util::equalFold(name, "X-Auth-Token") || util::equalFold(name, "Authorization")) return kHiddenValue;
  return value;
}

}  // namespace

void Redactor::add(std::string_view secret) {
  if (secret.size() < 4) return;
  std::string inJson = json::quoted(secret);
  inJson = inJson.substr(1, inJson.size() - 2);
  for (std::string form : {std::string(secret), std::move(inJson)}) {
    if (std::find(secrets_.begin(), secrets_.end(), form) == secrets_.end()) secrets_.push_back(std::move(form));
  }
}

std::string Redactor::hide(std::string text) const {
  constexpr size_t none = std::string::npos;
  // The next occurrence of each secret. Walking them in step keeps the memory flat however
  // often a hostile answer repeats a secret.
  std::vector<size_t> next;
  next.reserve(secrets_.size());
  for (const auto& secret : secrets_) next.push_back(text.find(secret));
  if (std::all_of(next.begin(), next.end(), [](size_t at) { return at == none; })) return text;

  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t begin = *std::min_element(next.begin(), next.end());
    if (begin == none) break;
    // Grow the hidden span while another occurrence starts inside it.
    size_t end = begin;
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < secrets_.size(); ++i) {
        while (next[i] != none && (next[i] == begin || next[i] < end)) {
          end = std::max(end, next[i] + secrets_[i].size());
          next[i] = text.find(secrets_[i], next[i] + 1);
          grew = true;
        }
      }
    }
    out.append(text, pos, begin - pos);
    out += kHiddenValue;
    pos = end;
  }
  out.append(text, pos);
  return out;
}

std::string maskSecretsInJson(std::string_view text) {
  if (text.find("ps") == std::string_view::npos && text.find("\\u") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    std::string key;
    size_t end = scanString(text, i, &key);
    out.append(text.substr(i, end - i));
    i = end;
    if (key != "psk") continue;
    size_t j = i;
    while (j < text.size() && isSpaceByte(text[j])) ++j;
    if (j >= text.size() || text[j] != ':') continue;
    ++j;
    while (j < text.size() && isSpaceByte(text[j])) ++j;
    out.append(text.substr(i, j - i));
    size_t valueEnd = skipValue(text, j);
    if (valueEnd == j) {
      i = j;
      continue;
    }
    out += '"';
    out += kHiddenValue;
    out += '"';
    i = valueEnd;
  }
  return out;
}

// The secrets are hidden here, before the curl line quotes the values, because a secret
// holding a quote would no longer be found in its quoted form; and before the dump counts
// the body's length. The URL is written unquoted and is left to the trace writer, so the
// dump can still split it into request line and Host.
net::HttpRequest sanitize(const net::HttpRequest& request, const Redactor& secrets) {
  net::HttpRequest copy = request;
  for (auto& [name, value] : copy.headers) value = secrets.hide(maskHeaderValue(name, value));
  if (copy.body) copy.body = secrets.hide(maskSecretsInJson(*copy.body));
  return copy;
}

std::string shellQuoted(std::string_view text) { return "'" + util::replaceAll(text, "'", "'\\''") + "'"; }

std::string getHeadersForCurl(const net::HttpRequest& request) {
  std::string out;
  for (const auto& [name, value] : request.headers) {
    if (!out.empty()) out += ' ';
    out += "-H " + shellQuoted(name + ": " + value);
  }
  return out;
}

std::string curlLine(const net::HttpRequest& sanitized) {
  std::string data = sanitized.body ? "--data " + shellQuoted(*sanitized.body) : "";
  return util::Sprintf("curl -s -L -X %s %s %s %s",
                       {sanitized.method, getHeadersForCurl(sanitized), data, sanitized.url});
}

std::string dumpRequest(const net::HttpRequest& sanitized) {
  auto parsed = net::parseUrl(sanitized.url);
  std::string requestUri = parsed.err ? sanitized.url : parsed.value.requestUri;
  std::string out = sanitized.method + " " + requestUri + " HTTP/1.1\r\n";
  if (!parsed.err) out += "Host: " + parsed.value.authority + "\r\n";
  out += "User-Agent: " + net::userAgent() + "\r\n";
  if (sanitized.body) out += "Content-Length: " + std::to_string(sanitized.body->size()) + "\r\n";
  for (const auto& [name, value] : sanitized.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (sanitized.body) out += *sanitized.body;
  return out;
}

std::string dumpResponse(const net::HttpResponse& response) {
  std::string out = response.statusLine + "\r\n";
  for (const auto& line : response.headerLines) {
    size_t colon = line.find(':');
    std::string name = colon == std::string::npos ? line : line.substr(0, colon);
    if (colon != std::string::npos &&
        (util::equalFold(name, "X-Auth-Token") || util::equalFold(name, "Authorization"))) {
      out += name + ": " + kHiddenValue + "\r\n";
    } else {
      out += line + "\r\n";
    }
  }
  out += "\r\n";
  // A huge body would be copied whole by every step of the trace: its start is enough.
  std::string_view body = response.body;
  out += maskSecretsInJson(body.substr(0, kMaxDumpedBody));
  if (body.size() > kMaxDumpedBody) {
    out += "\n... [" + std::to_string(body.size() - kMaxDumpedBody) + " more bytes not shown]";
  }
  return out;
}

std::string hideSecret(std::string text, const std::string& secret) {
  Redactor secrets;
  secrets.add(secret);
  return secrets.hide(std::move(text));
}

}  // namespace vpn
