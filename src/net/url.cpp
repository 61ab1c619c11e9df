/*
 * Splits a URL into scheme, host, port, authority and request target, refusing malformed input
 * with an error that quotes it. parseUrl does the split, and sameOrigin compares two of its
 * results. hideUserPassword and userPassword work on the raw text through passwordRange, which
 * repeats parseUrl's rules for scheme, fragment, query and authority; a change to those rules has
 * to be made in both places. percentEncodeQueryValue stands apart and prepares a value for use in
 * a query.
 */
#include "net/url.h"

#include <utility>

#include "util/format.h"
#include "util/strings.h"

namespace net {
namespace {

util::Error parseError(std::string_view raw, const std::string& reason) {
  return util::Error(util::Sprintf("parse %q: %s", {raw, reason}));
}

// Finds a malformed %-escape; returns it or "".
std::string badEscape(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // An escape needs two characters after the "%", so "%4" at the end is malformed. The returned
    // text is at most three characters long, cut shorter at the end of the string.
    if (i + 2 >= s.size() || !util::isHexDigit(s[i + 1]) || !util::isHexDigit(s[i + 2])) {
      return std::string(s.substr(i, std::min<size_t>(3, s.size() - i)));
    }
  }
  return "";
}

std::string defaultPort(const std::string& scheme) {
  if (scheme == "https") return "443";
  if (scheme == "http") return "80";
  // Other schemes have no known default, so in sameOrigin a missing port equals only another
  // missing one.
  return "";
}

// Where the password of the user part stands in the URL: [begin, end), or npos for
// begin when there is none. Follows parseUrl: the fragment and the query are split off
// before the authority, and the user part ends at the authority's last "@".
std::pair<size_t, size_t> passwordRange(std::string_view raw) {
  constexpr auto none = std::pair{std::string_view::npos, std::string_view::npos};
  std::string_view rest = raw.substr(0, raw.find('#'));
  size_t authority = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter || (other && i > 0)) continue;
    // Moves past the scheme's colon. Without a scheme, authority stays 0, so "//user:pw@host" is
    // searched as well.
    if (c == ':' && i > 0) authority = i + 1;
    break;
  }
  if (rest.substr(authority, 2) != "//") return none;
  authority += 2;
  size_t end = rest.find_first_of("/?", authority);
  std::string_view hostPart = rest.substr(authority, end == std::string_view::npos ? end : end - authority);
  size_t at = hostPart.rfind('@');
  if (at == std::string_view::npos) return none;
  // The first colon ends the user name, so a password may itself hold colons.
  size_t colon = hostPart.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return none;
  return {authority + colon + 1, authority + at};
}

}  // namespace

// Works on the raw text and does not need a URL that parseUrl accepts. User name, "@" and the rest
// stay as written; without a password the text comes back unchanged.
std::string hideUserPassword(std::string_view raw, std::string_view placeholder) {
  auto [begin, end] = passwordRange(raw);
  if (begin == std::string_view::npos) return std::string(raw);
  std::string shown(raw.substr(0, begin));
  shown += placeholder;
  shown += raw.substr(end);
  return shown;
}

std::string userPassword(std::string_view raw) {
  auto [begin, end] = passwordRange(raw);
  if (begin == std::string_view::npos) return "";
  std::string_view written = raw.substr(begin, end - begin);
  std::string password;
  for (size_t i = 0; i < written.size(); ++i) {
    // Decodes "p%40ss" to "p@ss". A "%" without two hex digits after it is kept as an ordinary
    // character, not reported as an error.
    if (written[i] == '%' && i + 2 < written.size() && util::isHexDigit(written[i + 1]) &&
        util::isHexDigit(written[i + 2])) {
      password += static_cast<char>(util::hexDigitValue(written[i + 1]) * 16 + util::hexDigitValue(written[i + 2]));
      i += 2;
    } else {
      password += written[i];
    }
  }
  return password;
}

util::Result<ParsedUrl> parseUrl(std::string_view raw) {
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return {{}, parseError(raw, "net/url: invalid control character in URL")};
    }
  }
  // The fragment is cut off first, so a "?", ":" or "@" inside it has no effect on the split.
  std::string_view rest = raw;
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);

  ParsedUrl u;
  // Scheme: a letter, then letters, digits, "+", "-" or "."; up to the first ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter) continue;
    if (other) {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return {{}, parseError(raw, "missing protocol scheme")};
      // Stored in lower case, so callers can compare it directly with "http" and "https".
      u.scheme = util::toLowerAscii(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  std::string_view query;
  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    query = rest.substr(q);
    rest = rest.substr(0, q);
  }
  if (!util::startsWith(rest, "/")) {
    if (!u.scheme.empty()) {
      // A scheme with no slash after it leaves host and authority empty. "localhost:8080/x" ends
      // up here with the scheme "localhost", which followRedirects then refuses as unsupported.
      u.requestUri = std::string(rest) + std::string(query);  // opaque
      return {u, {}};
    }
    // Only the part before the first slash counts: "1a:b" is refused, since a scheme cannot begin
    // with a digit, while "a/b:c" passes as a path.
    size_t slash = rest.find('/');
    if (rest.substr(0, slash).find(':') != std::string_view::npos) {
      return {{}, parseError(raw, "first path segment in URL cannot contain colon")};
    }
  }
  // With a scheme, "///x" has an empty authority and the path "/x"; without one, three slashes are
  // read as a plain path.
  if (util::startsWith(rest, "//") && (!u.scheme.empty() || !util::startsWith(rest, "///"))) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    // The last "@" ends the user part, so an unescaped "@" in a password does not shift the host.
    // passwordRange relies on the same choice.
    size_t at = authority.rfind('@');
    std::string_view hostport = at == std::string_view::npos ? authority : authority.substr(at + 1);
    u.authority = std::string(hostport);
    if (util::startsWith(hostport, "[")) {
      size_t close = hostport.find(']');
      if (close == std::string_view::npos) return {{}, parseError(raw, "missing ']' in host")};
      // The host is stored without brackets, the authority with them: "[::1]:8080" gives host
      // "::1" and port "8080". resolveLocation builds new URLs from the authority and so keeps the
      // brackets.
      u.host = std::string(hostport.substr(1, close - 1));
      std::string_view after = hostport.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') {
          return {{}, parseError(raw, util::Sprintf("invalid port %q after host", {after}))};
        }
        u.port = std::string(after.substr(1));
      }
    } else {
      size_t colon = hostport.rfind(':');
      if (colon != std::string_view::npos) {
        u.port = std::string(hostport.substr(colon + 1));
        u.host = std::string(hostport.substr(0, colon));
      } else {
        u.host = std::string(hostport);
      }
      for (char c : u.host) {
        if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '\\' || c == '^' ||
            c == '`') {
          return {{}, parseError(raw, util::Sprintf("invalid character %q in host name", {std::string(1, c)}))};
        }
      }
    }
    // An empty port, as in "host:", passes and counts as the scheme's default in sameOrigin.
    for (char c : u.port) {
      if (c < '0' || c > '9') {
        return {{}, parseError(raw, util::Sprintf("invalid port %q after host", {":" + u.port}))};
      }
    }
  }
  std::string bad = badEscape(rest);
  if (!bad.empty()) return {{}, parseError(raw, util::Sprintf("invalid URL escape %q", {bad}))};
  u.requestUri = rest.empty() ? "/" : std::string(rest);
  u.requestUri += query;
  return {u, {}};
}

std::string percentEncodeQueryValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Works byte by byte, so a UTF-8 character of three bytes becomes three escapes. A space turns
    // into "%20", not "+", and "&" into "%26", which keeps it from ending the value.
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      util::appendHexByte(out, c, true);
    }
  }
  return out;
}

bool sameOrigin(const ParsedUrl& a, const ParsedUrl& b) {
  std::string pa = a.port.empty() ? defaultPort(a.scheme) : a.port;
  std::string pb = b.port.empty() ? defaultPort(b.scheme) : b.port;
  return a.scheme == b.scheme && util::toLowerAscii(a.host) == util::toLowerAscii(b.host) && pa == pb;
}

}  // namespace net
