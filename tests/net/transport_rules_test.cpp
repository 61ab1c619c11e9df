/*
 * Pins down the rules an HTTP transport follows around a request: which proxy to use, where a
 * redirect leads, how a response head is split into lines, and how much body is accepted. The
 * proxy and redirect tests are tables whose URLs go through parseUrl first, and the parsed value
 * is then handed to chooseProxy or resolveLocation. The head and body tests build a reader or
 * receiver on an HttpResponse that the test owns, feed it piece by piece and then look at that
 * response. State is made afresh for each case, so the order of the cases does not matter.
 */
#include "net/transport_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One row of the proxy table. The name becomes part of the generated test name, so it must be
// unique in the table and hold only letters, digits and underscores. An empty expected string
// means a direct connection.
struct ProxyCase {
  const char* name;
  std::string url;
  std::string noProxy;
  std::string expected;
};

class ProxyChoice : public ::testing::TestWithParam<ProxyCase> {};

// Every transport asks the same function, so Linux and Windows pick the same proxy.
TEST_P(ProxyChoice, FollowsSchemeLoopbackAndNoProxy) {
  const auto& c = GetParam();
  net::ConnectionSettings settings;
  // The two proxies differ so that the result shows which setting was read; with equal values, a
  // mix-up of the schemes would pass unnoticed.
  settings.httpsProxy = "http://secure-proxy:3128";
  settings.httpProxy = "http://plain-proxy:3128";
  settings.noProxy = c.noProxy;
  auto target = net::parseUrl(c.url);
  // ASSERT leaves the test body at once, so chooseProxy is not asked about a URL that failed to
  // parse.
  ASSERT_FALSE(target.err) << target.err.text();
  EXPECT_EQ(net::chooseProxy(target.value, settings), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ProxyChoice,
    ::testing::Values(
        ProxyCase{"HttpsGoesToTheHttpsProxy", "https://vpn-api.example", "", "http://secure-proxy:3128"},
        ProxyCase{"HttpGoesToTheHttpProxy", "http://vpn-api.example", "", "http://plain-proxy:3128"},
        ProxyCase{"LoopbackAddressIsDirect", "https://127.0.0.1:8443", "", ""},
        ProxyCase{"LocalhostIsDirect", "https://localhost:8443", "", ""},
        ProxyCase{"StarExemptsEveryHost", "https://vpn-api.example", "*", ""},
        ProxyCase{"ListedDomainExemptsItsSubdomains", "https://vpn-api.corp.example", "other.example, corp.example",
                  ""},
        ProxyCase{"LeadingDotIsTheSame", "https://vpn-api.corp.example", ".corp.example", ""},
        ProxyCase{"ExactNameIsExempt", "https://corp.example", "corp.example", ""},
        ProxyCase{"CaseDoesNotMatter", "https://VPN.Corp.Example", "corp.EXAMPLE", ""},
        ProxyCase{"SuffixWithoutDotIsNoMatch", "https://notcorp.example", "corp.example", "http://secure-proxy:3128"},
        ProxyCase{"AddressMatchesAsWritten", "http://10.1.2.3", "10.1.2.3", ""},
        ProxyCase{"OtherAddressIsProxied", "http://10.1.2.4", "10.1.2.3", "http://plain-proxy:3128"},
        ProxyCase{"AddressInARangeIsExempt", "http://10.1.2.4", "192.168.0.0/16, 10.0.0.0/8", ""},
        ProxyCase{"AddressOutsideTheRangeIsProxied", "http://10.1.2.4", "10.1.3.0/24", "http://plain-proxy:3128"},
        ProxyCase{"NameIsNoAddressOfARange", "http://vpn-api.example", "0.0.0.0/0", "http://plain-proxy:3128"}),
    [](const auto& info) { return std::string(info.param.name); });

// One redirect: the URL that was requested, the Location value received for it, and the absolute
// URL to go to next.
struct LocationCase {
  const char* name;
  std::string from;
  std::string location;
  std::string expected;
};

class Location : public ::testing::TestWithParam<LocationCase> {};

TEST_P(Location, IsReadAgainstTheUrlItCameFrom) {
  const auto& c = GetParam();
  auto from = net::parseUrl(c.from);
  ASSERT_FALSE(from.err) << from.err.text();
  EXPECT_EQ(net::resolveLocation(from.value, c.location), c.expected);
}

// The less a Location spells out, the more is taken from the request URL. "//b.example/y" borrows
// only the scheme, "/other?q=1" also the host and port 8443. "moved" replaces the last path
// segment, ikepolicies, and the old query goes with it, while "?name=b" keeps the whole path and
// swaps the query.
INSTANTIATE_TEST_SUITE_P(Forms, Location,
                         ::testing::Values(LocationCase{"Absolute", "https://a.example/v3/vpns/x",
                                                        "http://b.example:81/y", "http://b.example:81/y"},
                                           LocationCase{"SchemeRelative", "https://a.example/v3/x", "//b.example/y",
                                                        "https://b.example/y"},
                                           LocationCase{"AbsolutePath", "https://a.example:8443/v3/vpns/x?name=a",
                                                        "/other?q=1", "https://a.example:8443/other?q=1"},
                                           LocationCase{"RelativePath", "http://a.example/v3/vpns/ikepolicies?name=a",
                                                        "moved", "http://a.example/v3/vpns/moved"},
                                           LocationCase{"QueryOnly", "http://a.example/v3/vpns/ikepolicies?name=a",
                                                        "?name=b", "http://a.example/v3/vpns/ikepolicies?name=b"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first line of a block is a status line; a later line that looks like one is a
// header like any other, and so is a line without a colon.
TEST(ResponseHead, OnlyTheFirstLineOfABlockIsAStatusLine) {
  struct Case {
    const char* name;
    std::vector<const char*> lines;
    std::string statusLine;
    std::vector<std::string> headerLines;
  };
  // A blank line closes a block, and the next non-empty line opens a new one, which discards the
  // status and headers gathered so far: X-Early is gone once 201 arrives. The closing blank line
  // by itself discards nothing, nor does the empty string after it in the last case. Line ends are
  // stripped, but blanks inside and at the end of a header stay, as in X-Note.
  const Case cases[] = {
      {"an interim answer is replaced by the final one",
       {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 201 Created\r\n",
        "Content-Type: application/json\r\n", "X-Note:  two  blanks \r\n", "\r\n"},
       "HTTP/1.1 201 Created",
       {"Content-Type: application/json", "X-Note:  two  blanks "}},
      {"a header line that starts like a status line",
       {"HTTP/1.1 500 Internal Server Error\r\n", "Content-Type: text/html\r\n", "HTTP/1.1 200 OK: from cache\r\n",
        "HTTP/1.1 204\r\n", "Content-Length: 46\r\n", "\r\n"},
       "HTTP/1.1 500 Internal Server Error",
       {"Content-Type: text/html", "HTTP/1.1 200 OK: from cache", "HTTP/1.1 204", "Content-Length: 46"}},
      {"such a line in an interim block",
       {"HTTP/1.1 103 Early Hints\r\n", "HTTP/1.1 200 OK\r\n", "\r\n", "HTTP/1.1 500 Oops\r\n", "X-Odd\r\n", "\r\n"},
       "HTTP/1.1 500 Oops",
       {"X-Odd"}},
      {"a head given whole, lines ended by a line feed alone",
       {"HTTP/1.1 404 Not Found\n", "HTTP/1.1 200 OK\n", "\n", ""},
       "HTTP/1.1 404 Not Found",
       {"HTTP/1.1 200 OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    net::HttpResponse response;
    // The reader carries its place in the head from one take to the next, so a new one is needed
    // per response.
    net::ResponseHeadReader head(response);
    for (const char* line : c.lines) head.take(line);
    EXPECT_EQ(response.statusLine, c.statusLine);
    EXPECT_EQ(response.headerLines, c.headerLines);
  }
}

TEST(ResponseHead, StatusAndDeclaredLength) {
  EXPECT_EQ(net::statusOfLine("HTTP/1.1 200 OK"), 200);
  EXPECT_EQ(net::statusOfLine("HTTP/2 404"), 404);
  // A status is exactly three digits after the version; two digits, four digits, letters or
  // nothing at all give 0.
  for (const char* line : {"", "HTTP/1.1", "HTTP/1.1 20", "HTTP/1.1 2000 x", "HTTP/1.1 OK"}) {
    EXPECT_EQ(net::statusOfLine(line), 0) << line;
  }
  EXPECT_EQ(net::declaredLength({"Content-Type: text/plain", "content-LENGTH: \t 1234"}), 1234u);
  // A value that is not wholly a number is passed over, not cut to 12, and the search goes on to
  // the next header.
  EXPECT_EQ(net::declaredLength({"Content-Length: 12x", "Content-Length: 7"}), 7u);
  // An empty value counts as no declared length, which differs from a declared length of 0.
  EXPECT_EQ(net::declaredLength({"Content-Type: text/plain", "Content-Length:"}), std::nullopt);
}

// Counts bytes without keeping them, so the test can tell how much went to the sink and how much
// to the response.
struct CountingSink : net::BodySink {
  void take(std::string_view piece) override { taken += piece.size(); }
  size_t taken = 0;
};

// The cap holds wherever the body goes: a piece that would pass it is not taken.
TEST(BodyReceiver, TakesNoMoreThanTheCapIntoTheResponseOrTheSink) {
  const std::string piece(1000, 'x');
  // With a sink given, a 200 body goes to the sink, while a 404 body stays in the response.
  for (int status : {200, 404}) {
    SCOPED_TRACE(status);
    net::HttpResponse response;
    CountingSink sink;
    net::BodyReceiver body(response, &sink);
    // The status must be known before the first piece, since it decides where the body goes. No
    // length is declared here, so only the running count can reach the cap.
    body.begin(status, std::nullopt);
    EXPECT_EQ(response.bodyToSink, status == 200);
    ASSERT_TRUE(body.take(piece.data(), piece.size()));
    // Never read: the size alone passes the cap.
    EXPECT_FALSE(body.take(piece.data(), net::kMaxBody - piece.size() + 1));
    EXPECT_TRUE(body.tooLarge());
    // The refused piece leaves the count at 1000; it is not taken in part.
    EXPECT_EQ(body.received(), piece.size());
    EXPECT_EQ(sink.taken + response.body.size(), piece.size());
    EXPECT_EQ(sink.taken, status == 200 ? piece.size() : 0u);
  }
}

}  // namespace
