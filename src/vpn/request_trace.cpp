#include "vpn/request_trace.h"

#include <algorithm>

#include "net/url.h"
#include "terminal/control_chars.h"
#include "util/format.h"
#include "util/strings.h"

namespace vpn {
namespace {

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
  longest_ = std::max(longest_, secret.size());
  secrets_.push_back(makeSecretPattern(secret));
}

std::string Redactor::hide(std::string text) const {
  std::vector<TextSpan> spans = findSpellings(text, secrets_);
  if (spans.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (const TextSpan& span : spans) {
    out.append(text, pos, span.begin - pos);
    out += kHiddenValue;
    pos = span.end;
  }
  out.append(text, pos);
  return out;
}

size_t Redactor::safeCut(std::string_view text, size_t limit) const {
  if (limit >= text.size() || secrets_.empty()) return limit;
  // A secret that starts before the limit ends within this much after it; an escape at
  // either end of it that also stands for a byte beside it adds at most one more escape
  // per layer.
  std::string_view near = text.substr(0, std::min(text.size(), limit + safeCutReach()));
  for (const TextSpan& span : findSpellings(near, secrets_)) {
    if (span.begin < limit && limit < span.end) return span.begin;
  }
  return limit;
}

namespace {

// The value of a "psk" member: the stretch of text it takes, and the stretch that spells a
// quote at its level (the closing quote of its name), to quote the placeholder with.
struct PskValue {
  TextSpan value;
  TextSpan quote;
};

// JSON as deep as a text carries it: the text itself, and JSON inside up to three strings.
constexpr size_t kJsonLevels = 4;

// Reads one level of JSON text byte by byte and notes the "psk" values in it: the text
// itself at depth 0, the content of one of its strings (escapes resolved) at depth 1, and
// so on. The content of every string it reads goes on to the level below. It reads any
// text, valid JSON or not, with a few bytes of state, so a body of any size is read once.
class JsonLevel {
 public:
  JsonLevel(size_t depth, std::vector<PskValue>& found) : depth_(depth), found_(found) {}
  // The level that reads the content of this level's strings.
  void setInner(JsonLevel* inner) { inner_ = inner; }

  void take(const DecodedByte& b) {
    const char c = b.byte;
    switch (mode_) {
      case Mode::Between:
        return takeBetween(b);
      case Mode::Name:
        return takeName(b);
      case Mode::AfterName:
        if (isSpaceByte(c)) return;
        if (c == ':') {
          mode_ = Mode::BeforeValue;
          return;
        }
        mode_ = Mode::Between;
        return takeBetween(b);
      case Mode::BeforeValue:
        return takeValueStart(b);
      case Mode::StringValue:
        valueEnd_ = b.end;
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          foundValue();
        }
        return;
      case Mode::NestedValue:
        return takeNested(b);
      case Mode::LiteralValue:
        if (c == ',' || c == '}' || c == ']' || isSpaceByte(c)) {
          foundValue();
          return takeBetween(b);
        }
        valueEnd_ = b.end;
        return;
    }
  }

  // The text of this level is over: a value cut short is hidden to its end.
  void end() {
    if (mode_ == Mode::StringValue || mode_ == Mode::NestedValue || mode_ == Mode::LiteralValue) foundValue();
    if (mode_ == Mode::Name) closeString();
    mode_ = Mode::Between;
    objects_ = 0;
  }

 private:
  enum class Mode { Between, Name, AfterName, BeforeValue, StringValue, NestedValue, LiteralValue };

  void takeBetween(const DecodedByte& b) {
    if (b.byte == '"') {
      mode_ = Mode::Name;
      nameLength_ = 0;
      escaped_ = false;
      hexDigits_ = kNoHex;
    } else if (b.byte == '{') {
      ++objects_;
    } else if (b.byte == '}' && objects_ > 0) {
      --objects_;
    }
  }

  // A string that may be a member's name. Its escapes are resolved as far as comparing
  // with "psk" needs: "\u" with four hex digits is that character (any beyond ASCII
  // is none of p, s, k), any other escaped character stands for itself.
  void takeName(const DecodedByte& b) {
    const char c = b.byte;
    if (hexDigits_ != kNoHex) {
      if (util::isHexDigit(c)) {
        hexValue_ = hexValue_ * 16 + static_cast<unsigned>(util::hexDigitValue(c));
        if (++hexDigits_ == 4) {
          keep(hexValue_ < 0x80 ? static_cast<char>(hexValue_) : '?');
          hexDigits_ = kNoHex;
        }
        pass(b);
        return;
      }
      // A "\u" without four digits: the "u" and the digits read so far are text (none
      // of them is p, s or k, which is all a name is compared for).
      keep('u');
      for (unsigned k = hexDigits_; k > 0; --k) keep('0');
      hexDigits_ = kNoHex;
    }
    if (escaped_) {
      escaped_ = false;
      if (c == 'u') {
        hexDigits_ = 0;
        hexValue_ = 0;
      } else {
        keep(c);
      }
      pass(b);
      return;
    }
    if (c == '"') {
      quote_ = {b.begin, b.end};
      closeString();
      // Below the text, a member counts only inside an object of its own level: a
      // message that merely quotes a name and a value is no JSON document.
      const bool psk = nameLength_ == 3 && std::string_view(name_, 3) == "psk" && (depth_ == 0 || objects_ > 0);
      mode_ = psk ? Mode::AfterName : Mode::Between;
      return;
    }
    if (c == '\\') {
      escaped_ = true;
    } else {
      keep(c);
    }
    pass(b);
  }

  void takeValueStart(const DecodedByte& b) {
    const char c = b.byte;
    if (isSpaceByte(c)) return;
    if (c == ',' || c == '}' || c == ']') {
      mode_ = Mode::Between;
      takeBetween(b);
      return;
    }
    valueBegin_ = b.begin;
    valueEnd_ = b.end;
    escaped_ = false;
    if (c == '"') {
      mode_ = Mode::StringValue;
    } else if (c == '{' || c == '[') {
      mode_ = Mode::NestedValue;
      nesting_ = 1;
      inString_ = false;
    } else {
      mode_ = Mode::LiteralValue;
    }
  }

  void takeNested(const DecodedByte& b) {
    const char c = b.byte;
    valueEnd_ = b.end;
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++nesting_;
    } else if ((c == '}' || c == ']') && --nesting_ == 0) {
      foundValue();
    }
  }

  void keep(char c) {
    if (nameLength_ < sizeof name_) name_[nameLength_] = c;
    ++nameLength_;
  }

  void pass(const DecodedByte& b) {
    if (inner_) inner_->decoder_.feed(b, [this](const DecodedByte& d) { inner_->take(d); });
  }

  void closeString() {
    if (!inner_) return;
    inner_->decoder_.finish([this](const DecodedByte& d) { inner_->take(d); });
    inner_->end();
  }

  void foundValue() {
    found_.push_back({{valueBegin_, valueEnd_}, quote_});
    mode_ = Mode::Between;
  }

  static constexpr unsigned kNoHex = 5;

  size_t depth_;
  JsonLevel* inner_ = nullptr;
  // Resolves the escapes of a string of the level above into this level's text.
  StreamDecoder decoder_{Encoding::JsonString};
  std::vector<PskValue>& found_;
  Mode mode_ = Mode::Between;
  size_t objects_ = 0;  // objects open at this level
  bool escaped_ = false;
  char name_[4] = {};
  size_t nameLength_ = 0;
  unsigned hexDigits_ = kNoHex;  // digits read of a "\u" escape in a name
  unsigned hexValue_ = 0;
  TextSpan quote_{0, 0};
  size_t valueBegin_ = 0;
  size_t valueEnd_ = 0;
  size_t nesting_ = 0;
  bool inString_ = false;
};

}  // namespace

std::string maskSecretsInJson(std::string_view text) {
  // Without a backslash no string holds another level, and the text names no "psk".
  if (text.find("ps") == std::string_view::npos && text.find('\\') == std::string_view::npos) {
    return std::string(text);
  }
  std::vector<PskValue> found;
  std::vector<JsonLevel> levels;
  levels.reserve(kJsonLevels);
  for (size_t depth = 0; depth < kJsonLevels; ++depth) levels.emplace_back(depth, found);
  for (size_t depth = 0; depth + 1 < kJsonLevels; ++depth) levels[depth].setInner(&levels[depth + 1]);
  for (size_t i = 0; i < text.size(); ++i) levels[0].take(DecodedByte{text[i], i, i + 1});
  levels[0].end();
  if (found.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (const PskValue& psk : found) {
    if (psk.value.begin < pos) continue;
    const std::string_view quote = text.substr(psk.quote.begin, psk.quote.end - psk.quote.begin);
    out.append(text.substr(pos, psk.value.begin - pos));
    out += quote;
    out += kHiddenValue;
    out += quote;
    pos = psk.value.end;
  }
  out.append(text.substr(pos));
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

std::string dumpResponse(const net::HttpResponse& response, const Redactor& secrets, bool forTerminal,
                         std::optional<size_t> bodySize) {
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
  const size_t size = bodySize.value_or(body.size());
  if (size > cut) out += "\n... [" + std::to_string(size - cut) + " more bytes not shown]";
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
