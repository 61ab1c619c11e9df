#include "vpn/request_trace.h"

#include <algorithm>

#include "net/url.h"
#include "terminal/control_chars.h"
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
  for (const auto& known : secrets_) {
    if (known.text == secret) return;
  }
  Secret added{std::string(secret), std::vector<size_t>(secret.size(), 0)};
  for (size_t i = 1, k = 0; i < secret.size(); ++i) {
    while (k > 0 && secret[i] != secret[k]) k = added.fallback[k - 1];
    if (secret[i] == secret[k]) ++k;
    added.fallback[i] = k;
  }
  longest_ = std::max(longest_, secret.size());
  secrets_.push_back(std::move(added));
}

namespace {

// How a text may spell the bytes of a secret. Each reading turns the text into the bytes
// it stands for, one unit (a byte, or an escape) at a time.
enum class Reading { AsWritten, JsonEscapes, PercentEscapes };

void appendCodePoint(char* out, size_t& length, unsigned cp) {
  std::string bytes;
  util::appendUtf8(bytes, static_cast<char32_t>(cp));
  for (char b : bytes) out[length++] = b;
}

bool hex4(std::string_view text, size_t i, unsigned& value) {
  if (i + 4 > text.size()) return false;
  value = 0;
  for (size_t k = i; k < i + 4; ++k) {
    int digit = util::hexDigitValue(text[k]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// Reads the unit at text[i]: stores the bytes it stands for in `out` (at most four) and
// returns its length in the text. Anything that is no complete escape of the reading
// stands for its first byte, so every text can be read to its end.
size_t readUnit(std::string_view text, size_t i, Reading reading, char (&out)[4], size_t& length) {
  length = 0;
  const char c = text[i];
  if (reading == Reading::PercentEscapes && c == '%' && i + 2 < text.size() && util::isHexDigit(text[i + 1]) &&
      util::isHexDigit(text[i + 2])) {
    out[length++] = static_cast<char>(util::hexDigitValue(text[i + 1]) * 16 + util::hexDigitValue(text[i + 2]));
    return 3;
  }
  if (reading == Reading::JsonEscapes && c == '\\' && i + 1 < text.size()) {
    static constexpr std::string_view kShort = "\"\\/bfnrt";
    static constexpr std::string_view kMeans = "\"\\/\b\f\n\r\t";
    size_t which = kShort.find(text[i + 1]);
    if (which != std::string_view::npos) {
      out[length++] = kMeans[which];
      return 2;
    }
    unsigned cp = 0;
    if (text[i + 1] == 'u' && hex4(text, i + 2, cp)) {
      if (cp < 0xD800 || cp > 0xDFFF) {
        appendCodePoint(out, length, cp);
        return 6;
      }
      unsigned low = 0;
      if (cp < 0xDC00 && text.substr(i + 6, 2) == "\\u" && hex4(text, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
        appendCodePoint(out, length, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        return 12;
      }
    }
  }
  out[length++] = c;
  return 1;
}

}  // namespace

// Each reading is one pass over the text that feeds the bytes it stands for to one
// matcher per secret; a matcher never steps back, so a hostile text cannot make the work
// grow faster than its length. The start of a match in the text comes from a ring of the
// text positions of the last bytes read, as long as the longest secret.
std::vector<Redactor::Span> Redactor::occurrences(std::string_view text) const {
  std::vector<Span> found;
  if (secrets_.empty()) return found;
  std::vector<size_t> starts(longest_);
  std::vector<size_t> matched(secrets_.size());
  for (Reading reading : {Reading::AsWritten, Reading::JsonEscapes, Reading::PercentEscapes}) {
    // A text without the escape character reads as it is written.
    if (reading == Reading::JsonEscapes && text.find('\\') == std::string_view::npos) continue;
    if (reading == Reading::PercentEscapes && text.find('%') == std::string_view::npos) continue;
    std::fill(matched.begin(), matched.end(), 0);
    size_t count = 0;
    char bytes[4];
    size_t length = 0;
    for (size_t i = 0; i < text.size();) {
      const size_t unit = readUnit(text, i, reading, bytes, length);
      for (size_t b = 0; b < length; ++b, ++count) {
        starts[count % longest_] = i;
        for (size_t k = 0; k < secrets_.size(); ++k) {
          const Secret& secret = secrets_[k];
          size_t m = matched[k];
          while (m > 0 && secret.text[m] != bytes[b]) m = secret.fallback[m - 1];
          if (secret.text[m] == bytes[b]) ++m;
          if (m == secret.text.size()) {
            found.push_back({starts[(count + 1 - m) % longest_], i + unit});
            m = secret.fallback[m - 1];
          }
          matched[k] = m;
        }
      }
      i += unit;
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Span& a, const Span& b) { return a.begin < b.begin || (a.begin == b.begin && a.end > b.end); });
  // Join what overlaps; spans that only touch stay two.
  std::vector<Span> joined;
  for (const Span& span : found) {
    if (!joined.empty() && span.begin < joined.back().end) {
      joined.back().end = std::max(joined.back().end, span.end);
    } else {
      joined.push_back(span);
    }
  }
  return joined;
}

std::string Redactor::hide(std::string text) const {
  std::vector<Span> spans = occurrences(text);
  if (spans.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (const Span& span : spans) {
    out.append(text, pos, span.begin - pos);
    out += kHiddenValue;
    pos = span.end;
  }
  out.append(text, pos);
  return out;
}

size_t Redactor::safeCut(std::string_view text, size_t limit) const {
  if (limit >= text.size() || secrets_.empty()) return limit;
  // No spelling takes more than six bytes of text per byte of the secret ("\u0041"), so
  // a secret that starts before the limit ends within this much after it.
  std::string_view near = text.substr(0, std::min(text.size(), limit + 6 * longest_));
  for (const Span& span : occurrences(near)) {
    if (span.begin < limit && limit < span.end) return span.begin;
  }
  return limit;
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
// the body's length. The URL keeps its form, password aside, so the dump can still split
// it into request line and Host.
net::HttpRequest sanitize(const net::HttpRequest& request, const Redactor& secrets) {
  net::HttpRequest copy = request;
  copy.url = net::hideUserPassword(copy.url, kHiddenValue);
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

namespace {

// Whether the text stays unquoted in the curl line: letters, digits and the punctuation
// of a plain URL, which a shell takes literally. A tilde is literal only after the start.
// The "?" of a query is a glob character, but no file name can match a URL's pattern, so
// a show request's URL stays as it always was.
bool shellLiteral(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || std::string_view("-_./:@%+,=?").find(c) != std::string_view::npos || (c == '~' && i > 0)) continue;
    return false;
  }
  return true;
}

}  // namespace

std::string curlLine(const net::HttpRequest& sanitized) {
  std::string data = sanitized.body ? "--data " + shellQuoted(*sanitized.body) : "";
  std::string url = shellLiteral(sanitized.url) ? sanitized.url : shellQuoted(sanitized.url);
  return util::Sprintf("curl -s -L -X %s %s %s %s", {sanitized.method, getHeadersForCurl(sanitized), data, url});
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

std::string dumpResponse(const net::HttpResponse& response, const Redactor& secrets, bool forTerminal) {
  // What the service sent, as the dump shows it: secrets hidden first, so a secret that
  // holds a control character is still found, then on a terminal its controls made visible.
  auto shown = [&](std::string text) {
    text = secrets.hide(std::move(text));
    return forTerminal ? terminal::visibleControls(text) : text;
  };
  std::string out = shown(response.statusLine) + "\r\n";
  for (const auto& line : response.headerLines) {
    size_t colon = line.find(':');
    std::string name = colon == std::string::npos ? line : line.substr(0, colon);
    if (colon != std::string::npos &&
        (util::equalFold(name, "X-Auth-Token") || util::equalFold(name, "Authorization"))) {
      out += shown(name) + ": " + kHiddenValue + "\r\n";
    } else {
      out += shown(line) + "\r\n";
    }
  }
  out += "\r\n";
  // A huge body would be copied whole by every step of the trace: its start is enough.
  // The start ends before any secret that runs across the limit, which the hiding of the
  // start alone would no longer recognize.
  std::string_view body = response.body;
  const size_t cut = secrets.safeCut(body, kMaxDumpedBody);
  out += shown(maskSecretsInJson(body.substr(0, cut)));
  if (body.size() > cut) out += "\n... [" + std::to_string(body.size() - cut) + " more bytes not shown]";
  return out;
}

std::string hideUrlPassword(std::string text, std::string_view url) {
  const std::string shown = net::hideUserPassword(url, kHiddenValue);
  if (shown == url) return text;
  text = util::replaceAll(text, url, shown);
  // A quoted URL has its quotes and backslashes escaped; quoting a start gives the start
  // of the quoted whole.
  const std::string quoted = util::Quote(url);
  const std::string quotedShown = util::Quote(shown);
  return util::replaceAll(text, std::string_view(quoted).substr(1, quoted.size() - 2),
                          std::string_view(quotedShown).substr(1, quotedShown.size() - 2));
}

std::string hideSecret(std::string text, const std::string& secret) {
  Redactor secrets;
  secrets.add(secret);
  return secrets.hide(std::move(text));
}

}  // namespace vpn
