/*
 * Runs HTTP requests against a small raw server and checks both sides of the exchange: the bytes
 * the server received and the response the caller gets. The server's handlers write their answers
 * as literal text, so a test can send broken lengths, chunks and heads that a proper server would
 * not. Later tests attach a body sink and check that a body ends up either in the sink or in the
 * response, depending on the final status. A body that breaks off is not an error of the call; it
 * is reported through `bodyComplete` and `bodyError`.
 */
#include "net/http_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/raw_server.h"

namespace {

// The name becomes part of the test's name, where googletest accepts only letters, digits and
// underscores.
struct HeaderCase {
  const char* name;
  std::string value;
  bool refused;
};

class HeaderValue : public ::testing::TestWithParam<HeaderCase> {};

// A value is refused for any byte that could end or break the header line; tab, the
// printable range and UTF-8 pass.
TEST_P(HeaderValue, ControlCharactersAreRefused) {
  const auto& c = GetParam();
  net::HttpRequest request;
  // The first header is a good one, so the error has to name the second, not just the first in the
  // list.
  request.headers = {{"Accept", "application/json"}, {"X-Auth-Token", c.value}};
  util::Error err = net::checkHeaderValues(request);
  if (!c.refused) {
    EXPECT_FALSE(err) << err.text();
    return;
  }
  ASSERT_TRUE(err);
  // The message names the header but does not repeat its value, which for this header is a token.
  EXPECT_EQ(err.text(), "header \"X-Auth-Token\" holds a control character");
}

// The NUL case gives its length, 5, because a string built from the bare literal would end before
// the NUL and pass as "tok". The bytes of the UTF-8 case are all 0x80 or above, apart from its
// letters, and must not be taken for control characters, as could happen where char is signed.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HeaderValue,
    ::testing::Values(HeaderCase{"CarriageReturnAndLineFeed", "tok\r\nX-Injected: yes", true},
                      HeaderCase{"LineFeedAlone", "tok\nX-Injected: yes", true},
                      HeaderCase{"CarriageReturnAlone", "tok\rX", true},
                      HeaderCase{"Nul", std::string("tok\0x", 5), true}, HeaderCase{"Escape", "tok\x1b[2J", true},
                      HeaderCase{"UnitSeparator", "tok\x1f", true}, HeaderCase{"Delete", "tok\x7f", true},
                      HeaderCase{"Tab", "tok\tx", false}, HeaderCase{"Printable", " !~tok-1.2_3 ", false},
                      HeaderCase{"Utf8", "t\xC3\xB6k\xE2\x82\xAC", false}, HeaderCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendRequest, RefusesAControlCharacterAndSendsNothing) {
  testsupport::RawServer service([](int, const std::string&) {});
  net::HttpRequest request;
  request.method = "POST";
  request.url = service.url() + "/v3/vpns/gateways";
  request.headers = {{"X-Auth-Project-Id", "space\r\nX-Injected: yes"}};
  request.body = "{}";
  auto sent = net::sendRequest(request);
  ASSERT_TRUE(sent.err);
  // The error is prefixed with the method, written "Post", and the quoted URL; the rest is the
  // message of checkHeaderValues.
  EXPECT_EQ(sent.err.text(), "Post \"" + request.url + "\": header \"X-Auth-Project-Id\" holds a control character");
  // The URL leads to a listening server, so an empty list shows that the check came before any
  // sending.
  EXPECT_TRUE(service.requests().empty());
}

// The cases below run with the platform's transport (libcurl, or WinHTTP in the Windows
// build) against the same loopback server, so both are held to the same exchange.

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SendRequest, SendsTheRequestAsGiven) {
  testsupport::RawServer service([](int fd, const std::string&) {
    testsupport::sendAll(fd, "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}");
  });
  net::HttpRequest request;
  request.method = "POST";
  // The %20 is already escaped; the request line below must show it unchanged, neither decoded nor
  // escaped again.
  request.url = service.url() + "/v3/vpns/ikepolicies?name=a%20b";
  request.headers = {{"Accept", "application/json"},
                     {"X-Auth-Token", "tok-123"},
                     {"X-Auth-Project-Id", ""},
                     {"Content-Type", "application/json"}};
  request.body = R"({"name":"a b"})";
  auto sent = net::sendRequest(request);
  ASSERT_FALSE(sent.err) << sent.err.text();
  ASSERT_EQ(service.requests().size(), 1u);
  const std::string wire = service.requests()[0];
  EXPECT_TRUE(wire.starts_with("POST /v3/vpns/ikepolicies?name=a%20b HTTP/1.1\r\n")) << wire;
  // Each expected line has a line end on both sides, so it matches only as a complete header line.
  // Content-Length and User-Agent are not among the request's headers: the transport adds them.
  // The length 14 is that of {"name":"a b"}.
  for (const std::string& line :
       std::vector<std::string>{"\r\nAccept: application/json\r\n", "\r\nX-Auth-Token: tok-123\r\n",
                                "\r\nContent-Type: application/json\r\n", "\r\nContent-Length: 14\r\n",
                                "\r\nUser-Agent: " + net::userAgent() + "\r\n"}) {
    EXPECT_TRUE(contains(wire, line)) << line << " not in " << wire;
  }
  // The space header goes out with an empty value, not left out.
  EXPECT_TRUE(contains(wire, "\r\nX-Auth-Project-Id:")) << wire;
  // The body must follow the blank line at once and be the last thing sent.
  EXPECT_TRUE(wire.ends_with("\r\n\r\n" + *request.body)) << wire;
}

TEST(SendRequest, GivesTheResponseHeadAndBodyAsReceived) {
  testsupport::RawServer service([](int fd, const std::string&) {
    testsupport::sendAll(fd,
                         "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nX-Request-Id: r-1\r\n"
                         "Content-Length: 13\r\n\r\n{\"psk\":\"k\u00e9\"}");
  });
  net::HttpRequest request;
  request.method = "GET";
  request.url = service.url() + "/v3/vpns/gateways";
  auto sent = net::sendRequest(request);
  ASSERT_FALSE(sent.err) << sent.err.text();
  EXPECT_EQ(sent.value.status, 202);
  EXPECT_EQ(sent.value.statusLine, "HTTP/1.1 202 Accepted");
  // Header lines come in the order received, without their line ends and without the status line,
  // which has its own field.
  EXPECT_EQ(sent.value.headerLines,
            (std::vector<std::string>{"Content-Type: application/json", "X-Request-Id: r-1", "Content-Length: 13"}));
  // The é takes two bytes in UTF-8, which makes the body 13 bytes long, as its Content-Length
  // says.
  EXPECT_EQ(sent.value.body, "{\"psk\":\"k\u00e9\"}");
  EXPECT_TRUE(sent.value.bodyComplete);
}

TEST(SendRequest, FollowsARelativeRedirectWithTheCredentials) {
  // Tells the first request from the second. The server answers while sendRequest still blocks the
  // test, hence the atomic.
  std::atomic<int> served = 0;
  testsupport::RawServer service([&served](int fd, const std::string&) {
    if (served++ == 0) {
      // A 307 requires the method and the body to be repeated, so the second request must again be
      // a PUT with its body.
      testsupport::sendAll(fd,
                           "HTTP/1.1 307 Temporary Redirect\r\nLocation: moved?name=x\r\nContent-Length: 0\r\n\r\n");
    } else {
      testsupport::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    }
  });
  net::HttpRequest request;
  request.method = "PUT";
  request.url = service.url() + "/v3/vpns/gateways/g1";
  request.headers = {{"X-Auth-Token", "tok-123"}, {"Content-Type", "application/json"}};
  request.body = "{}";
  auto sent = net::sendRequest(request);
  ASSERT_FALSE(sent.err) << sent.err.text();
  EXPECT_EQ(sent.value.status, 200);
  ASSERT_EQ(service.requests().size(), 2u);
  const std::string second = service.requests()[1];
  // The relative Location replaces the last part of the path, g1, and brings its own query:
  // /v3/vpns/gateways/g1 becomes /v3/vpns/gateways/moved?name=x.
  EXPECT_TRUE(second.starts_with("PUT /v3/vpns/gateways/moved?name=x HTTP/1.1\r\n")) << second;
  EXPECT_TRUE(contains(second, "\r\nX-Auth-Token: tok-123\r\n")) << second;
  EXPECT_TRUE(second.ends_with("\r\n\r\n{}")) << second;
}

// The proxy receives the URL as it was given, with no port that the URL does not name; a
// tunnel for https names the host and the port it goes to.
TEST(SendRequest, GoesThroughTheProxyOfTheSettings) {
  // Names under .invalid are reserved and do not resolve, so a request for one can only succeed if
  // the proxy gets the name unresolved.
  const struct {
    std::string url;
    std::string requestLine;
  } cases[] = {
      {"http://vpn-api.invalid/v3/vpns/gateways", "GET http://vpn-api.invalid/v3/vpns/gateways HTTP/1.1"},
      {"http://vpn-api.invalid:8080/v3/vpns/gateways", "GET http://vpn-api.invalid:8080/v3/vpns/gateways HTTP/1.1"},
      {"https://vpn-api.invalid/v3/vpns/gateways", "CONNECT vpn-api.invalid:443 HTTP/1.1"},
      {"https://vpn-api.invalid:8443/v3/vpns/gateways", "CONNECT vpn-api.invalid:8443 HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A tunnel is refused: only the request line matters there.
    testsupport::RawServer proxy([](int fd, const std::string& request) {
      testsupport::sendAll(fd, request.rfind("CONNECT ", 0) == 0 ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                                                                 : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    });
    net::ConnectionSettings settings;
    // Both kinds of URL use the same proxy, so each case finds its one request in the same place.
    settings.httpProxy = settings.httpsProxy = proxy.url();
    net::HttpRequest request;
    request.method = "GET";
    request.url = c.url;
    auto sent = net::sendRequest(request, settings);
    // The https cases end with the refused tunnel, so their result is not checked; the CONNECT
    // line the proxy saw is what counts.
    if (c.url.rfind("http:", 0) == 0) {
      ASSERT_FALSE(sent.err) << sent.err.text();
      EXPECT_EQ(sent.value.status, 200);
    }
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].substr(0, proxy.requests()[0].find("\r\n")), c.requestLine);
  }
}

// The head promises 100 bytes and only 6 arrive. The call still succeeds with the status, so a
// caller has to look at `bodyComplete` before using the body.
TEST(SendRequest, ABodyCutShortIsMarkedIncomplete) {
  testsupport::RawServer service([](int fd, const std::string&) {
    testsupport::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"gate");
  });
  net::HttpRequest request;
  request.method = "GET";
  request.url = service.url() + "/v3/vpns/gateways";
  auto sent = net::sendRequest(request);
  ASSERT_FALSE(sent.err) << sent.err.text();
  EXPECT_EQ(sent.value.status, 200);
  EXPECT_FALSE(sent.value.bodyComplete);
  EXPECT_FALSE(sent.value.bodyError.empty());
}

// Keeps the pieces a sink is handed.
struct PieceSink : net::BodySink {
  void take(std::string_view piece) override {
    // Stored as a string of its own, since a view need not stay valid once this call returns.
    pieces.emplace_back(piece);
    whole += piece;
  }
  // Shows whether the sink was called at all, which `whole` cannot tell if a piece was empty.
  std::vector<std::string> pieces;
  std::string whole;
};

// A listing asked of `base`, its body handed to `sink` when its answer is a 200.
util::Result<net::HttpResponse> getListing(const std::string& base, PieceSink& sink) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = base + "/v3/vpns/ikepolicies";
  request.bodySink = &sink;
  return net::sendRequest(request);
}

// An answer in chunks of a few bytes each.
std::string chunked(const std::string& head, const std::string& body) {
  std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 5) {
    std::string piece = body.substr(at, 5);
    char size[16];
    // Chunk sizes are hexadecimal. With at most 5 bytes in a piece this writes one digit, the line
    // end and the terminating NUL, well within the buffer.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Only the body of a final answer with status 200 goes to the sink, as it arrives; every
// other answer keeps its body whole, as without a sink.
TEST(SendRequest, TheBodyOfA200AnswerGoesToTheSink) {
  const std::string listing = R"({"ikepolicies":[{"name":"a"},{"name":"b","description":"x\u00e9"}]})";
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // one per connection, in turn
    int status;
    bool toSink;
    bool complete;
    std::string body;  // what the sink, or else the response, holds
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // The cuts fall at chosen places: 26 bytes end right after the letter in "a", before its closing
  // quote, and 21 bytes end inside the key "name". In the case of the bad chunk size, the listing
  // stands where the size line should be, so nothing reaches the sink although the status of 200
  // still selects it. The redirect without a Location cannot be followed and is itself the final
  // answer, so its body stays in the response.
  const Case cases[] = {
      {"whole, with a length",
       {ok + "Content-Length: " + std::to_string(listing.size()) + "\r\n\r\n" + listing},
       200,
       true,
       true,
       listing},
      {"in chunks", {chunked(ok, listing)}, 200, true, true, listing},
      {"cut in the middle of a value",
       {ok + "Content-Length: " + std::to_string(listing.size()) + "\r\n\r\n" + listing.substr(0, 26)},
       200,
       true,
       false,
       listing.substr(0, 26)},
      {"cut short of its length",
       {ok + "Content-Length: 100\r\n\r\n" + listing.substr(0, 21)},
       200,
       true,
       false,
       listing.substr(0, 21)},
      {"longer than its length, which ends it",
       {ok + "Content-Length: 20\r\n\r\n" + listing},
       200,
       true,
       true,
       listing.substr(0, 20)},
      {"with a chunk size that is no number",
       {ok + "Transfer-Encoding: chunked\r\n\r\n" + listing + "\r\n0\r\n\r\n"},
       200,
       true,
       false,
       ""},
      {"empty", {ok + "Content-Length: 0\r\n\r\n"}, 200, true, true, ""},
      {"after a redirect",
       {"HTTP/1.1 302 Found\r\nLocation: /v3/vpns/moved\r\nContent-Length: 5\r\n\r\nmoved", chunked(ok, listing)},
       200,
       true,
       true,
       listing},
      {"an error answer", {chunked("HTTP/1.1 404 Not Found\r\n", listing)}, 404, false, true, listing},
      {"another success", {chunked("HTTP/1.1 201 Created\r\n", listing)}, 201, false, true, listing},
      {"a redirect that goes nowhere",
       {"HTTP/1.1 302 Found\r\nContent-Length: 5\r\n\r\nmoved"},
       302,
       false,
       true,
       "moved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<size_t> served = 0;
    testsupport::RawServer service([&](int fd, const std::string&) {
      size_t i = served++;
      // A connection beyond the listed answers gets no reply, so an unexpected extra request
      // cannot pass as a good one.
      if (i >= c.answers.size()) return;
      // In small pieces, as a slow service would send them.
      for (size_t at = 0; at < c.answers[i].size(); at += 7) {
        // The client may hang up before everything is sent, for instance once it has the 20 bytes
        // promised by the over-long answer.
        if (!testsupport::sendAll(fd, c.answers[i].substr(at, 7))) return;
      }
    });
    PieceSink sink;
    auto sent = getListing(service.url(), sink);
    ASSERT_FALSE(sent.err) << sent.err.text();
    EXPECT_EQ(sent.value.status, c.status);
    EXPECT_EQ(sent.value.bodyToSink, c.toSink);
    EXPECT_EQ(sent.value.bodyComplete, c.complete) << sent.value.bodyError;
    // An error text is there exactly when the body is incomplete.
    EXPECT_EQ(sent.value.bodyError.empty(), c.complete);
    if (c.toSink) {
      // For the redirect case this also shows that the hop's own body, "moved", did not reach the
      // sink.
      EXPECT_EQ(sink.whole, c.body);
      EXPECT_EQ(sent.value.body, "");
    } else {
      EXPECT_EQ(sent.value.body, c.body);
      // Checks the pieces rather than the joined text, so even a call with an empty piece would
      // fail.
      EXPECT_TRUE(sink.pieces.empty());
    }
  }
}

// WinHTTP reads the head itself and hands over only the final one: wine's ends a head at a
// header line that looks like a status line and refuses an interim answer, so these cases
// are libcurl's (the rule both transports share is in transport_rules_test.cpp).
#ifndef _WIN32
// The status is read from the first line of the final header block alone: a header line
// that looks like a status line neither changes it nor sends the body elsewhere, and an
// interim answer or a redirect hop before it leaves nothing behind.
TEST(SendRequest, TheStatusIsTheFirstLineOfTheFinalHead) {
  const std::string listing = R"({"ikepolicies":[{"name":"a"}]})";
  const std::string page = "<html><body>database unavailable</body></html>";
  // The head must end with a line end and leave out the blank line. Content-Length goes in last,
  // which is why it ends each expected list of header lines: 30 for the listing, 46 for the error
  // page.
  auto withLength = [](const std::string& head, const std::string& body) {
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string failed = "HTTP/1.1 500 Internal Server Error\r\n";
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // The colon gives the line the form of a header while its start reads like a status line. A
  // transport that looks for "HTTP/" on any line would turn a 500 into a 200 and send the error
  // page to the sink.
  const std::string falseLine = "HTTP/1.1 200 OK: from cache\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // one per connection, in turn
    int status;
    std::string statusLine;
    // Lines of the final head only: the Link of an interim answer and the Location of a redirect
    // must not show up.
    std::vector<std::string> headerLines;
    bool toSink;
    std::string body;  // what the sink, or else the response, holds
  };
  // An interim answer shares one string, and so one connection, with the final answer after it,
  // while a redirect's target is a second string for a second connection.
  const Case cases[] = {
      {"a false status line in an error answer",
       {withLength(failed + "Content-Type: text/html\r\n" + falseLine, page)},
       500,
       "HTTP/1.1 500 Internal Server Error",
       {"Content-Type: text/html", "HTTP/1.1 200 OK: from cache", "Content-Length: 46"},
       false,
       page},
      {"100 Continue before a success",
       {"HTTP/1.1 100 Continue\r\n\r\n" + withLength(ok, listing)},
       200,
       "HTTP/1.1 200 OK",
       {"Content-Length: 30"},
       true,
       listing},
      {"103 Early Hints before a success",
       {"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" + withLength(ok, listing)},
       200,
       "HTTP/1.1 200 OK",
       {"Content-Length: 30"},
       true,
       listing},
      {"100 Continue before an error with a false status line",
       {"HTTP/1.1 100 Continue\r\n\r\n" + withLength(failed + falseLine, page)},
       500,
       "HTTP/1.1 500 Internal Server Error",
       {"HTTP/1.1 200 OK: from cache", "Content-Length: 46"},
       false,
       page},
      {"103 Early Hints before an error",
       {"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" + withLength(failed, page)},
       500,
       "HTTP/1.1 500 Internal Server Error",
       {"Content-Length: 46"},
       false,
       page},
      {"a false status line in a redirect hop",
       {withLength("HTTP/1.1 302 Found\r\n" + falseLine + "Location: /v3/vpns/moved\r\n", "moved"),
        withLength(ok, listing)},
       200,
       "HTTP/1.1 200 OK",
       {"Content-Length: 30"},
       true,
       listing},
      {"a redirect to an error with a false status line",
       {withLength("HTTP/1.1 302 Found\r\nLocation: /v3/vpns/moved\r\n", "moved"),
        withLength(failed + falseLine, page)},
       500,
       "HTTP/1.1 500 Internal Server Error",
       {"HTTP/1.1 200 OK: from cache", "Content-Length: 46"},
       false,
       page},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<size_t> served = 0;
    testsupport::RawServer service([&](int fd, const std::string&) {
      size_t i = served++;
      if (i < c.answers.size()) testsupport::sendAll(fd, c.answers[i]);
    });
    PieceSink sink;
    auto sent = getListing(service.url(), sink);
    ASSERT_FALSE(sent.err) << sent.err.text();
    // Each listed answer was asked for exactly once: redirects were followed, and an interim
    // answer caused no further request.
    EXPECT_EQ(served, c.answers.size());
    EXPECT_EQ(sent.value.status, c.status);
    EXPECT_EQ(sent.value.statusLine, c.statusLine);
    EXPECT_EQ(sent.value.headerLines, c.headerLines);
    EXPECT_EQ(sent.value.bodyToSink, c.toSink);
    EXPECT_TRUE(sent.value.bodyComplete) << sent.value.bodyError;
    EXPECT_EQ(c.toSink ? sink.whole : sent.value.body, c.body);
    // With a sink in use the response's own body must stay empty, so the bytes are not held twice.
    EXPECT_TRUE(!c.toSink || sent.value.body.empty());
  }
}
#endif

}  // namespace
