/*
 * Carries a request across redirects and turns the pieces of an answer into an HttpResponse.
 * followRedirects checks the headers and the URL, then for each hop picks a proxy, calls the
 * transport's callback, and from the status either returns the response or rebuilds the request
 * for the next address. On the receiving side, ResponseHeadReader takes head lines and
 * BodyReceiver takes body pieces; both write into a response held by reference, which must outlive
 * them. BodyReceiver needs begin before the first take, because begin decides between the sink and
 * the response.
 */
#include "net/transport_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "release_version.h"
#include "util/format.h"
#include "util/strings.h"

namespace net {
namespace {

constexpr int kMaxRedirects = 10;

// Turns "POST" into "Post" for error texts; an empty method stays empty, so the substr calls have
// at least one character to work on.
std::string goOp(const std::string& method) {
  if (method.empty()) return method;
  return method.substr(0, 1) + util::toLowerAscii(method.substr(1));
}

bool isLoopbackHost(const std::string& host) {
  std::string h = util::toLowerAscii(host);
  // "::1" is compared without brackets because parseUrl takes them off the host.
  return h == "localhost" || util::endsWith(h, ".localhost") || util::startsWith(h, "127.") || h == "::1";
}

// An IPv4 address in dotted form, or nothing.
std::optional<uint32_t> ipv4(std::string_view text) {
  std::vector<std::string> parts = util::split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  uint32_t address = 0;
  for (const std::string& part : parts) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The end check refuses a part with trailing text, such as "1x", which from_chars alone would
    // accept as 1.
    if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255) {
      return std::nullopt;
    }
    address = (address << 8) | value;
  }
  return address;
}

// "10.0.0.0/8": whether the address lies in that range.
bool inRange(std::string_view host, std::string_view range) {
  // The caller passes only ranges that hold a slash, so the network is the text before it and the
  // width the text after it.
  size_t slash = range.find('/');
  auto address = ipv4(host);
  auto network = ipv4(range.substr(0, slash));
  unsigned bits = 0;
  std::string_view width = range.substr(slash + 1);
  auto [end, error] = std::from_chars(width.data(), width.data() + width.size(), bits);
  if (!address || !network || error != std::errc() || end != width.data() + width.size() || bits > 32) return false;
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  return (*address & mask) == (*network & mask);
}

// Whether NO_PROXY exempts the host: entries are separated by commas or blanks; "*"
// exempts every host; a name exempts itself and the names below it; an IPv4 range
// ("10.0.0.0/8") the addresses in it.
bool exemptFromProxy(std::string_view host, std::string_view noProxy) {
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  auto matches = [&](std::string_view name) {
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    // Two separators in a row, as in "a, b", give an empty entry, which must not match any host.
    if (name.empty()) return false;
    if (name == "*") return true;
    if (name.find('/') != std::string_view::npos) return inRange(host, name);
    if (name.size() == host.size()) return util::equalFold(name, host);
    // The character before the matching tail must be a dot. For the name "example.com" (11
    // characters), "api.example.com" has a dot at index 15 - 11 - 1 = 3 and matches, while
    // "notexample.com" has "t" at index 2 and does not.
    return name.size() < host.size() && host[host.size() - name.size() - 1] == '.' &&
           util::equalFold(host.substr(host.size() - name.size()), name);
  };
  size_t start = 0;
  // The index runs one past the last character so that the final entry, which has no separator
  // after it, is tested too.
  for (size_t i = 0; i <= noProxy.size(); ++i) {
    if (i == noProxy.size() || noProxy[i] == ',' || noProxy[i] == ' ' || noProxy[i] == '\t') {
      if (matches(noProxy.substr(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

// Names the headers that followRedirects holds back from a foreign origin, "Authorization" among
// them. Header names ignore case in HTTP, hence equalFold. A new header that carries a secret has
// to be added here.
bool isCredential(const std::string& name) {
  return util::equalFold(name, "X-Auth-Token") || util::equalFold(name, "X-Auth-Project-Id") ||
         util::equalFold(name, "Authorization");
}

}  // namespace

util::Error requestError(const std::string& method, const std::string& url, const std::string& reason) {
  return util::Error(util::Sprintf("%s %q: %s", {goOp(method), url, reason}));
}

ConnectionSettings ConnectionSettings::fromEnvironment(const util::Environment& environment) {
  ConnectionSettings settings;
  settings.caFile = environment.get("SSL_CERT_FILE");
  settings.caDir = environment.get("SSL_CERT_DIR");
  settings.httpsProxy = environment.firstSet("HTTPS_PROXY", "https_proxy");
  settings.httpProxy = environment.firstSet("HTTP_PROXY", "http_proxy");
  settings.noProxy = environment.firstSet("NO_PROXY", "no_proxy");
  return settings;
}

const std::string& userAgent() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for callers.
  static const std::string agent = std::string("cirrane-vpn/") + release::kVersion;
  return agent;
}

util::Error checkHeaderValues(const HttpRequest& request) {
  for (const auto& [name, value] : request.headers) {
    bool control = std::any_of(value.begin(), value.end(), [](char c) {
      // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
      // cast keeps UTF-8 text in a value from being refused.
      auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
    if (control) return util::Error(util::Sprintf("header %q holds a control character", {name}));
  }
  return {};
}

std::string chooseProxy(const ParsedUrl& target, const ConnectionSettings& settings) {
  // Chosen here, not by a client library, so that the upper-case variables count, loopback
  // addresses are never proxied, and every platform decides alike.
  if (isLoopbackHost(target.host) || exemptFromProxy(target.host, settings.noProxy)) return "";
  return target.scheme == "https" ? settings.httpsProxy : settings.httpProxy;
}

void ResponseHeadReader::take(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    blockStart_ = true;
    return;
  }
  // After "HTTP/1.1 100 Continue" and an empty line, "HTTP/1.1 200 OK" replaces the status line
  // and drops the interim headers. A line after an empty one that does not begin with "HTTP/" is
  // added to the headers already kept.
  if (blockStart_ && util::startsWith(line, "HTTP/")) {
    response_.statusLine = std::string(line);
    response_.headerLines.clear();
  } else {
    response_.headerLines.emplace_back(line);
  }
  blockStart_ = false;
}

std::string resolveLocation(const ParsedUrl& from, std::string_view location) {
  size_t colon = location.find(':');
  size_t firstSpecial = location.find_first_of("/?#");
  // A colon before any "/", "?" or "#" ends a scheme, so the value is absolute already. When none
  // of those three occurs, firstSpecial is npos, the largest size_t, and the comparison still
  // holds.
  if (colon != std::string_view::npos && colon > 0 && colon < firstSpecial) return std::string(location);
  if (util::startsWith(location, "//")) return from.scheme + ":" + std::string(location);
  // The authority comes from parseUrl without its user part, so a user name or password in the old
  // URL is not carried into the new one.
  std::string origin = from.scheme + "://" + from.authority;
  if (util::startsWith(location, "/")) return origin + std::string(location);
  std::string path = from.requestUri.substr(0, from.requestUri.find('?'));
  if (util::startsWith(location, "?")) return origin + path + std::string(location);
  // Replaces what follows the last slash: from "/a/b?x=1", the location "c" gives "/a/" + "c". The
  // query is cut off first, since a slash inside it would otherwise be taken for the last one.
  return origin + path.substr(0, path.rfind('/') + 1) + std::string(location);
}

util::Result<HttpResponse> followRedirects(const HttpRequest& original, const ConnectionSettings& settings,
                                           const SendOneHop& hop) {
  if (util::Error err = checkHeaderValues(original)) {
    return {{}, requestError(original.method, original.url, err.text())};
  }
  auto first = parseUrl(original.url);
  if (first.err) return {{}, requestError(original.method, original.url, first.err.text())};
  // The first address is kept unchanged through the loop; credentials are measured against it, not
  // against the previous hop.
  const ParsedUrl origin = first.value;
  HttpRequest request = original;
  ParsedUrl target = origin;
  for (int hops = 0;; ++hops) {
    if (target.scheme != "http" && target.scheme != "https") {
      return {
          {},
          requestError(request.method, request.url, util::Sprintf("unsupported protocol scheme %q", {target.scheme}))};
    }
    util::Result<Hop> result = hop(request, target, chooseProxy(target, settings));
    // The hop's error is returned as it is, so the callback has to put the method and URL into it
    // itself.
    if (result.err) return {{}, result.err};
    int status = result.value.response.status;
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // A redirect status without an address to go to is an ordinary answer for the caller. One
    // whose body broke off is returned as well, with bodyComplete false, instead of being
    // followed.
    if (!redirect || result.value.redirectUrl.empty() || !result.value.response.bodyComplete) {
      return {std::move(result.value.response), {}};
    }
    // The first send has hops 0, so ten redirects are followed; a redirect answering the eleventh
    // send, at hops 10, ends in this error.
    if (hops >= kMaxRedirects) {
      return {{}, requestError(request.method, result.value.redirectUrl, "stopped after 10 redirects")};
    }
    auto next = parseUrl(result.value.redirectUrl);
    if (next.err) return {{}, requestError(request.method, result.value.redirectUrl, next.err.text())};
    // The body may hold a pre-shared key: what was sent encrypted is never sent again in
    // clear text.
    if (target.scheme == "https" && next.value.scheme == "http") {
      return {{}, requestError(request.method, result.value.redirectUrl, "redirect from https to http refused")};
    }
    // HEAD stays HEAD, because a GET in its place would bring a body that was not asked for. The
    // change lasts: after a 303 has made the request a GET, a later 307 repeats the GET, still
    // without a body.
    if (status != 307 && status != 308 && request.method != "GET" && request.method != "HEAD") {
      request.method = "GET";
      request.body.reset();
      std::erase_if(request.headers, [](const auto& h) { return util::equalFold(h.first, "Content-Type"); });
    }
    request.url = result.value.redirectUrl;
    target = next.value;
    // Credentials stay with the origin they were meant for.
    request.headers.clear();
    bool trusted = sameOrigin(origin, target);
    // Rebuilt from the original headers, not from the last hop's, so a chain that leaves the first
    // origin and comes back to it gets the credentials again. Content-Type goes once there is no
    // body for it to describe.
    for (const auto& h : original.headers) {
      if (isCredential(h.first) && !trusted) continue;
      if (!request.body && util::equalFold(h.first, "Content-Type")) continue;
      request.headers.push_back(h);
    }
  }
}

namespace {
constexpr size_t kMaxReserve = kMaxBody / 4;
constexpr size_t kRoomAround = size_t{4} << 10;
}  // namespace

// The caller must have checked the size against kMaxBody first, as BodyReceiver::take does.
// Example: a full buffer of 200 MiB would double to 400 MiB, which is beyond the 256 MiB of
// kMaxReserve, so it goes straight to 1 GiB plus 4 KiB and is not moved again.
void makeRoomForBody(std::string& body, size_t more) {
  const size_t needed = body.size() + more;
  if (needed <= body.capacity()) return;
  const size_t next = std::max(needed, 2 * body.capacity());
  body.reserve(next > kMaxReserve ? kMaxBody + kRoomAround : next);
}

bool reserveDeclaredBody(std::string& body, size_t length) {
  // A declared length of 0 makes no buffer, and neither does one above 256 MiB; such a body grows
  // through makeRoomForBody as it arrives.
  if (length <= body.size() || length > kMaxReserve) return false;
  body.reserve(length + kRoomAround);
  return true;
}

bool BodyReceiver::begin(int status, std::optional<size_t> declared) {
  begun_ = true;
  // Decided per answer: a 404 to a request with a sink is kept in the response, where the caller
  // can read the error text.
  toSink_ = sink_ && status == 200;
  response_.bodyToSink = toSink_;
  return !toSink_ && declared && reserveDeclaredBody(response_.body, *declared);
}

bool BodyReceiver::take(const char* data, size_t size) {
  // Written as a subtraction because received_ + size could wrap around. received_ stays at or
  // below kMaxBody, so the difference cannot wrap either.
  if (size > kMaxBody - received_) {
    tooLarge_ = true;
    return false;
  }
  received_ += size;
  if (toSink_) {
    sink_->take(std::string_view(data, size));
  } else {
    makeRoomForBody(response_.body, size);
    response_.body.append(data, size);
  }
  return true;
}

int statusOfLine(std::string_view statusLine) {
  size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view code = statusLine.substr(space + 1);
  // With no reason phrase, as in "HTTP/2 404", find gives npos and substr keeps the whole rest.
  // Codes such as "20x" or "2000" come out as 0.
  code = code.substr(0, code.find(' '));
  int status = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
  return error == std::errc() && end == code.data() + code.size() && code.size() == 3 ? status : 0;
}

std::optional<size_t> declaredLength(const std::vector<std::string>& headerLines) {
  constexpr std::string_view kName = "content-length:";
  for (const std::string& header : headerLines) {
    std::string_view line = header;
    if (line.size() <= kName.size() || !util::equalFold(line.substr(0, kName.size()), kName)) continue;
    std::string_view digits = line.substr(kName.size());
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
    size_t length = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, ec] = std::from_chars(digits.data(), end, length);
    // A value that has other text after its digits or does not fit size_t is passed over and the
    // next header is tried; the first readable one counts.
    if (ec == std::errc() && stop == end) return length;
  }
  return std::nullopt;
}

}  // namespace net
