#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace net {

struct ParsedUrl {
  std::string scheme;      // lower case
  std::string authority;   // host and port as written, without user information
  std::string host;        // without brackets
  std::string port;        // as written, may be empty
  std::string requestUri;  // path and query as sent in the request line ("/" when empty)
};

// Parses a URL reference with the standard syntax. Errors read
// `parse "<url>": <reason>`, for example "missing protocol scheme" or
// `invalid port ":x" after host`.
util::Result<ParsedUrl> parseUrl(std::string_view raw);

// The query-value form of a text: unreserved characters (letters, digits, "-", "_",
// ".", "~") kept, every other byte as %XX with upper-case hex, so a blank is "%20".
std::string percentEncodeQueryValue(std::string_view value);

// The URL with the password of its user part ("https://user:password@host") replaced by
// `placeholder`, found the way parseUrl finds the user part; a URL without a password,
// valid or not, comes back as it is.
std::string hideUserPassword(std::string_view raw, std::string_view placeholder);
// The password of the URL's user part as it is sent, its %-escapes decoded; "" when the
// URL has none.
std::string userPassword(std::string_view raw);

// Whether two URLs share scheme, host and port (default ports filled in).
bool sameOrigin(const ParsedUrl& a, const ParsedUrl& b);

}  // namespace net
