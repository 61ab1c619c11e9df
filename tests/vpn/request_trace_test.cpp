/*
 * Checks how HTTP requests and responses are turned into trace text, as a curl command or a
 * wire-style dump, with tokens, keys and URL passwords replaced by one placeholder. Requests go
 * through sanitize, which returns a masked copy, and that copy is then handed to curlLine or
 * dumpRequest; responses go straight to dumpResponse, which masks as it writes. A Redactor carries
 * the secret values of a run and finds them in plain or encoded spellings, while header names and
 * the JSON member psk are masked even when it is empty. Table-driven cases pin exact output bytes,
 * a real shell reads the quoted lines back, and the last tests build stacked encodings and compare
 * the filter with a plain decoder.
 */
#include "vpn/request_trace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "net/http_transport.h"
#include "support/process.h"
#include "util/strings.h"

namespace {

// Written out here instead of taken from vpn::kHiddenValue, so that a change of the placeholder in
// the library fails these tests.
const std::string kHidden = "[PRIVATE DATA HIDDEN]";
// The form that stands in for a whole JSON value. It brings its own quotes, so a number, object or
// null that was masked leaves a valid JSON string behind.
const std::string kQuotedHidden = "\"" + kHidden + "\"";

TEST(TracePlaceholder, IsTheAgreedText) { EXPECT_EQ(std::string(vpn::kHiddenValue), kHidden); }

// One row of the masking table. The name is passed to gtest as the test's suffix, so it must be
// unique in the table and made of letters and digits. Rows where masked equals text check that
// nothing is touched.
struct MaskCase {
  const char* name;
  std::string text;
  std::string masked;
};

class TraceMaskJson : public ::testing::TestWithParam<MaskCase> {};

// The output is compared byte for byte, so blanks, line ends, escapes and member order outside the
// masked value count too.
TEST_P(TraceMaskJson, HidesPreSharedKeysOnly) { EXPECT_EQ(vpn::maskSecretsInJson(GetParam().text), GetParam().masked); }

// In the rows for JSON inside strings, each level of nesting doubles the backslashes before a
// quote and adds one: 1 at the first level, 3 at the second, 7 at the third. That is why
// ThreeStringsDeep expects seven on both sides of the placeholder although the value was the bare
// number 1: the added quotes must be spelled for the depth at which they stand, or the outer
// strings would end early. A value cut off by the end of its string still gets a closing quote of
// that depth.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TraceMaskJson,
    ::testing::Values(
        MaskCase{"TopLevelKey", R"({"name":"site","psk":"s3cret","mtu":"1500"})",
                 R"({"name":"site","psk":)" + kQuotedHidden + R"(,"mtu":"1500"})"},
        MaskCase{"NestedObject", R"({"ipsec_site_connection":{"dpd":{},"psk":"s3cret"}})",
                 R"({"ipsec_site_connection":{"dpd":{},"psk":)" + kQuotedHidden + "}}"},
        MaskCase{"EveryElementOfAListing", R"({"ipsec_site_connections":[{"psk":"a"},{"name":"n","psk":"b"}]})",
                 R"({"ipsec_site_connections":[{"psk":)" + kQuotedHidden + R"(},{"name":"n","psk":)" + kQuotedHidden +
                     "}]}"},
        MaskCase{"BlanksAroundTheColonKept", "{ \"psk\" :\t\"s3cret\" , \"a\":1}",
                 "{ \"psk\" :\t" + kQuotedHidden + " , \"a\":1}"},
        MaskCase{"IndentedDocument", "{\r\n  \"psk\": \"s3cret\",\r\n  \"name\": \"x\"\r\n}",
                 "{\r\n  \"psk\": " + kQuotedHidden + ",\r\n  \"name\": \"x\"\r\n}"},
        MaskCase{"NumberValue", R"({"psk":123456,"a":"b"})", R"({"psk":)" + kQuotedHidden + R"(,"a":"b"})"},
        MaskCase{"NegativeNumberValueLast", R"({"psk":-1.5e3})", R"({"psk":)" + kQuotedHidden + "}"},
        MaskCase{"BooleanValue", R"({"psk":true})", R"({"psk":)" + kQuotedHidden + "}"},
        MaskCase{"ObjectValue", R"({"psk":{"k":"v","n":{"x":"}"}},"a":1})",
                 R"({"psk":)" + kQuotedHidden + R"(,"a":1})"},
        MaskCase{"ListValue", R"({"psk":["a","]",["b"]],"a":1})", R"({"psk":)" + kQuotedHidden + R"(,"a":1})"},
        MaskCase{"EscapedQuoteInsideTheKey", R"({"psk":"a\"b,c","name":"n"})",
                 R"({"psk":)" + kQuotedHidden + R"(,"name":"n"})"},
        MaskCase{"ValueEndingInABackslash", R"({"psk":"a\\","x":"y"})", R"({"psk":)" + kQuotedHidden + R"(,"x":"y"})"},
        MaskCase{"NullValue", R"({"psk":null,"x":"y"})", R"({"psk":)" + kQuotedHidden + R"(,"x":"y"})"},
        MaskCase{"EscapedQuoteMakesAnotherName", R"({"ps\"k":"x","p\\sk":"y"})", R"({"ps\"k":"x","p\\sk":"y"})"},
        MaskCase{"BracesInsideTheKey", R"({"psk":"}{][","name":"n"})",
                 R"({"psk":)" + kQuotedHidden + R"(,"name":"n"})"},
        MaskCase{"EscapedLetterInTheMemberName", R"({"ps\u006b":"s3cret"})", R"({"ps\u006b":)" + kQuotedHidden + "}"},
        MaskCase{"WholeMemberNameEscaped", R"({"\u0070\u0073\u006B":"s3cret"})",
                 R"({"\u0070\u0073\u006B":)" + kQuotedHidden + "}"},
        MaskCase{"SimilarNamesUntouched", R"({"psk2":"a","mypsk":"b","PSK":"c","ps":"d","psk ":"e"})",
                 R"({"psk2":"a","mypsk":"b","PSK":"c","ps":"d","psk ":"e"})"},
        MaskCase{"PskAsAValueUntouched", R"({"name":"psk","list":["psk","x"],"d":"psk:"})",
                 R"({"name":"psk","list":["psk","x"],"d":"psk:"})"},
        MaskCase{"MemberNameInsideATextUntouched", R"({"note":"\"psk\":\"x\"","psk":"y"})",
                 R"({"note":"\"psk\":\"x\"","psk":)" + kQuotedHidden + "}"},
        MaskCase{"OtherBytesKeptExactly",
                 "{\"description\":\"gr\xC3\xBC\xC3\x9F <&> \\u00e9\\n\",\"psk\":\"k\",\"x\":null}",
                 "{\"description\":\"gr\xC3\xBC\xC3\x9F <&> \\u00e9\\n\",\"psk\":" + kQuotedHidden + ",\"x\":null}"},
        MaskCase{"NotJsonWithoutMembersUntouched", "psk=s3cret&name=x", "psk=s3cret&name=x"},
        MaskCase{"HtmlPageUntouched", "<html><body>502 Bad Gateway</body></html>",
                 "<html><body>502 Bad Gateway</body></html>"},
        MaskCase{"TruncatedDocumentStillMasked", R"({"name":"x","psk":"s3cr)", R"({"name":"x","psk":)" + kQuotedHidden},
        MaskCase{"MemberWithoutValueLeftAlone", R"({"psk":})", R"({"psk":})"}, MaskCase{"EmptyText", "", ""},
        // JSON carried inside a string: the placeholder is quoted as that string writes
        // a quote.
        MaskCase{"DocumentInsideAMessage", R"({"message":"bad body {\"psk\":\"ab\\\"cd\\\"ef-key\"}"})",
                 R"({"message":"bad body {\"psk\":\")" + kHidden + R"(\"}"})"},
        MaskCase{"NonStringValueInsideAMessage", R"({"m":"{\"psk\":123,\"a\":[{\"psk\":{\"x\":\"}\"}}]}"})",
                 R"({"m":"{\"psk\":\")" + kHidden + R"(\",\"a\":[{\"psk\":\")" + kHidden + R"(\"}]}"})"},
        MaskCase{"QuotesAsHexEscapes", R"({"m":"{\u0022psk\u0022:\u0022s3cret\u0022}"})",
                 R"({"m":"{\u0022psk\u0022:\u0022)" + kHidden + R"(\u0022}"})"},
        MaskCase{"ThreeStringsDeep", R"(["{\"a\":\"{\\\"b\\\":\\\"{\\\\\\\"psk\\\\\\\":1}\\\"}\"}"])",
                 R"(["{\"a\":\"{\\\"b\\\":\\\"{\\\\\\\"psk\\\\\\\":\\\\\\\")" + kHidden + R"(\\\\\\\"}\\\"}\"}"])"},
        MaskCase{"ValueCutShortByItsString", R"({"m":"{\"psk\":\"s3cr","n":1})",
                 R"({"m":"{\"psk\":\")" + kHidden + R"(\"","n":1})"},
        MaskCase{"NameAndValueQuotedOutsideAnObjectUntouched", R"({"m":"expected \"psk\": \"x\" here","n":"a{"})",
                 R"({"m":"expected \"psk\": \"x\" here","n":"a{"})"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// Shared request for the sanitize, curl and dump tests. It mixes what must be hidden with what
// must stay: two credential headers, one of them in lower case, a project id, a psk member, and an
// apostrophe that the curl line has to escape.
net::HttpRequest connectionCreate() {
  net::HttpRequest r;
  r.method = "POST";
  r.url = "https://vpn-api.example.test:8443/v3/vpns/ipsec-site-connections?name=a%20b";
  // The order matters: the tests expect the headers back in this sequence, and one reads the token
  // by its index 2.
  r.headers = {{"Accept", "application/json"},
               {"Content-Type", "application/json"},
               {"X-Auth-Token", "bearer tok-9f8e7d"},
               {"X-Auth-Project-Id", "space-guid"},
               {"authorization", "Basic dXNlcjpwdw=="}};
  r.body = R"({"name":"site","psk":"s3cret","description":"it's"})";
  return r;
}

// The Redactor passed here is empty, so what gets hidden is found by header name and by the psk
// member, not by a registered value.
TEST(TraceSanitize, CredentialsAndKeysHiddenInTheCopyOnly) {
  const net::HttpRequest original = connectionCreate();
  net::HttpRequest shown = vpn::sanitize(original, {});

  EXPECT_EQ(shown.method, "POST");
  EXPECT_EQ(shown.url, original.url);
  // A credential header loses its whole value, scheme word included, and the name is matched
  // without regard to case: authorization is hidden as X-Auth-Token is. The project id is no
  // credential and stays readable.
  EXPECT_EQ(shown.headers, (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"},
                                                                             {"Content-Type", "application/json"},
                                                                             {"X-Auth-Token", kHidden},
                                                                             {"X-Auth-Project-Id", "space-guid"},
                                                                             {"authorization", kHidden}}));
  // ASSERT ends the test here if the body is missing, since the next line dereferences the
  // optional.
  ASSERT_TRUE(shown.body.has_value());
  EXPECT_EQ(*shown.body, R"({"name":"site","psk":)" + kQuotedHidden + R"(,"description":"it's"})");

  // The request that is sent keeps its secrets.
  EXPECT_EQ(original.headers[2].second, "bearer tok-9f8e7d");
  EXPECT_EQ(*original.body, R"({"name":"site","psk":"s3cret","description":"it's"})");
}

// An absent body has to stay absent instead of becoming an empty one, because the dump writes
// Content-Length, and the curl line --data, for a request that has a body.
TEST(TraceSanitize, NoBodyStaysNoBody) {
  net::HttpRequest r;
  r.method = "GET";
  r.url = "https://h/v3/vpns/ikepolicies";
  r.headers = {{"X-Auth-Token", "bearer t"}};
  net::HttpRequest shown = vpn::sanitize(r, {});
  EXPECT_FALSE(shown.body.has_value());
  EXPECT_EQ(shown.headers[0].second, kHidden);
}

// A repeated header name gives one -H per value, not a joined list. Without headers the result is
// empty, with no blank of its own; the blanks around it belong to curlLine.
TEST(TraceCurl, HeaderOptionsOnePerValueInOrder) {
  net::HttpRequest r;
  r.headers = {{"Accept", "application/json"}, {"X-Multi", "a"}, {"X-Multi", "b"}};
  EXPECT_EQ(vpn::getHeadersForCurl(r), "-H 'Accept: application/json' -H 'X-Multi: a' -H 'X-Multi: b'");
  EXPECT_EQ(vpn::getHeadersForCurl(net::HttpRequest{}), "");
}

// The curl line has fixed slots for headers, data and URL with one blank between them, and an
// empty slot keeps its blank. So no body gives two blanks before the URL, no headers gives two
// after the method, and a request with neither gives three.
TEST(TraceCurl, WithoutBodyTwoSpacesBeforeTheUrl) {
  net::HttpRequest r;
  r.method = "GET";
  r.url = "https://h:8443/v3/vpns/ikepolicies";
  r.headers = {{"Accept", "application/json"}, {"X-Auth-Token", "bearer t0k3n"}};
  EXPECT_EQ(vpn::curlLine(vpn::sanitize(r, {})), "curl -s -L -X GET -H 'Accept: application/json' -H 'X-Auth-Token: " +
                                                     kHidden + "'  https://h:8443/v3/vpns/ikepolicies");
}

// Masking works on the JSON and comes before shell quoting. The apostrophe in the description then
// becomes '\'' inside the --data argument, while the double quotes around the placeholder need no
// escape within single quotes.
TEST(TraceCurl, BodyInDataWithKeyHiddenAndQuoteEscaped) {
  net::HttpRequest r = connectionCreate();
  r.headers = {{"Content-Type", "application/json"}, {"X-Auth-Token", "bearer tok-9f8e7d"}};
  std::string line = vpn::curlLine(vpn::sanitize(r, {}));
  EXPECT_EQ(line, "curl -s -L -X POST -H 'Content-Type: application/json' -H 'X-Auth-Token: " + kHidden +
                      "' --data '{\"name\":\"site\",\"psk\":" + kQuotedHidden + ",\"description\":\"it'\\''s\"}' " +
                      r.url);
  // These two checks repeat what the full comparison implies, but they still name the leaked
  // secret if the expected line above is ever edited wrongly.
  EXPECT_EQ(line.find("s3cret"), std::string::npos);
  EXPECT_EQ(line.find("tok-9f8e7d"), std::string::npos);
}

// Request text must be joined to the line as data. Used as a printf-style format, the %s and %d in
// the body and the %25s in the URL would be consumed or read arguments that do not exist.
TEST(TraceCurl, PercentSignsInTheRequestAreNotFormatted) {
  net::HttpRequest r;
  r.method = "PUT";
  r.url = "https://h/v3/vpns/ikepolicies?name=%25s%25d";
  r.body = R"({"description":"100% %s %d %v"})";
  EXPECT_EQ(
      vpn::curlLine(r),
      "curl -s -L -X PUT  --data '{\"description\":\"100% %s %d %v\"}' https://h/v3/vpns/ikepolicies?name=%25s%25d");
}

// The generated lines come first: request line with path and query, Host with its port, User-Agent
// and Content-Length. The request's own headers follow in their order, then a blank line and the
// body. Content-Length is computed from the masked body, which is longer than the one that is
// sent.
TEST(TraceDump, RequestWithBodyAsOnTheWire) {
  net::HttpRequest shown = vpn::sanitize(connectionCreate(), {});
  const std::string body = R"({"name":"site","psk":)" + kQuotedHidden + R"(,"description":"it's"})";
  EXPECT_EQ(vpn::dumpRequest(shown),
            "POST /v3/vpns/ipsec-site-connections?name=a%20b HTTP/1.1\r\n"
            "Host: vpn-api.example.test:8443\r\n"
            "User-Agent: " +
                net::userAgent() +
                "\r\n"
                "Content-Length: " +
                std::to_string(body.size()) +
                "\r\n"
                "Accept: application/json\r\n"
                "Content-Type: application/json\r\n"
                "X-Auth-Token: " +
                kHidden +
                "\r\n"
                "X-Auth-Project-Id: space-guid\r\n"
                "authorization: " +
                kHidden +
                "\r\n"
                "\r\n" +
                body);
}

// A header with an empty value keeps its line, including the blank after the colon. The blank line
// that closes the headers is written even though no body follows, and Host has no port because the
// URL names none.
TEST(TraceDump, RequestWithoutBodyHasNoContentLength) {
  net::HttpRequest r;
  r.method = "DELETE";
  r.url = "https://vpn.example.test/v3/vpns/gateways/gw1";
  r.headers = {{"X-Auth-Project-Id", ""}};
  EXPECT_EQ(vpn::dumpRequest(r),
            "DELETE /v3/vpns/gateways/gw1 HTTP/1.1\r\n"
            "Host: vpn.example.test\r\n"
            "User-Agent: " +
                net::userAgent() +
                "\r\n"
                "X-Auth-Project-Id: \r\n"
                "\r\n");
}

// Response headers arrive as whole lines, so the name has to be split off at the colon before it
// can be matched. A line without a colon, such as X-Odd, has no value to hide and is copied as it
// is.
TEST(TraceDump, ResponseWithStatusHeadersAndMaskedBody) {
  net::HttpResponse response;
  response.status = 200;
  response.statusLine = "HTTP/1.1 200 OK";
  response.headerLines = {"Content-Type: application/json", "x-auth-token: echoed-t0k3n", "X-Odd"};
  response.body = R"({"ipsec_site_connection":{"name":"site","psk":"s3cret"}})";
  EXPECT_EQ(vpn::dumpResponse(response, {}, false),
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: application/json\r\n"
            "x-auth-token: " +
                kHidden +
                "\r\n"
                "X-Odd\r\n"
                "\r\n"
                R"({"ipsec_site_connection":{"name":"site","psk":)" +
                kQuotedHidden + "}}");
  // Masking must work on a copy: the response object still holds the real key after the dump.
  EXPECT_EQ(response.body, R"({"ipsec_site_connection":{"name":"site","psk":"s3cret"}})");
}

// The first line of the dump comes from statusLine; the numeric status is left unset here. With no
// headers and no body, the status line and the blank line still have to appear.
TEST(TraceDump, ResponseWithoutBody) {
  net::HttpResponse response;
  response.statusLine = "HTTP/1.1 204 No Content";
  EXPECT_EQ(vpn::dumpResponse(response, {}, false), "HTTP/1.1 204 No Content\r\n\r\n");
}

// The dump of a huge body shows its start, still masked, and how much it left out; a body
// of exactly the shown size is dumped whole.
TEST(TraceDump, HugeBodyIsShortenedAndMasked) {
  // The pad string is never closed, so the body is truncated JSON whatever its length, and the key
  // near its start has to be masked all the same. Subtracting start.size() from the padding makes
  // the body exactly kMaxDumpedBody bytes long.
  const std::string start = R"({"psk":"s3cret","pad":")";
  net::HttpResponse response;
  response.statusLine = "HTTP/1.1 200 OK";
  response.body = start + std::string(vpn::kMaxDumpedBody - start.size(), 'x');
  // The limit counts bytes of the original body, not of the output. The quoted placeholder is 23
  // bytes and the quoted key it replaces 8, so this expected body is 15 bytes longer than the
  // limit and still counts as whole.
  const std::string whole = "HTTP/1.1 200 OK\r\n\r\n" + std::string(R"({"psk":)") + kQuotedHidden + R"(,"pad":")" +
                            std::string(vpn::kMaxDumpedBody - start.size(), 'x');
  EXPECT_EQ(vpn::dumpResponse(response, {}, false), whole);

  // Every byte added past the limit is reported as not shown, so the count in the notice equals
  // the length appended here.
  response.body += std::string(12345, 'y');
  EXPECT_EQ(vpn::dumpResponse(response, {}, false), whole + "\n... [12345 more bytes not shown]");
}

// A secret that runs across the point where the dump stops must not leave its start in
// the dump: the cut moves to where the secret begins. Whatever its spelling.
TEST(TraceDump, SecretAcrossTheLimitIsCutBeforeIt) {
  const std::string token = "tok-9f8e7d-c2ln";
  vpn::Redactor secrets;
  secrets.add(token);
  struct Row {
    const char* name;
    std::string spelling;
  };
  const Row rows[] = {
      {"AsIs", token}, {"JsonEscapes", R"(\u0074ok-9f8e7d-c2l\u006E)"}, {"PercentEncoded", "tok%2d9f8e7d%2Dc2ln"}};
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  for (const auto& r : rows) {
    // The number of bytes of the spelling that lie before the limit: just the first one, seven,
    // and all but the last. In the escaped spellings, 1 and size - 1 fall inside an escape, so the
    // cut must step back over the whole escape as well.
    for (size_t before : {size_t{1}, size_t{7}, r.spelling.size() - 1}) {
      SCOPED_TRACE(std::string(r.name) + ", starting " + std::to_string(before) + " bytes before the limit");
      net::HttpResponse response;
      response.statusLine = "HTTP/1.1 200 OK";
      const std::string pad(vpn::kMaxDumpedBody - before, 'x');
      response.body = pad + r.spelling + std::string(100, 'y');
      // The count starts where the secret starts, not at the limit. For the plain token of 15
      // bytes with 7 before the limit, the dump shows limit - 7 bytes and reports 15 + 100 = 115
      // as left out. No placeholder appears, as no part of the secret is shown.
      EXPECT_EQ(vpn::dumpResponse(response, secrets, false),
                head + pad + "\n... [" + std::to_string(r.spelling.size() + 100) + " more bytes not shown]");
    }
    SCOPED_TRACE(r.name);
    net::HttpResponse response;
    response.statusLine = "HTTP/1.1 200 OK";
    // Ending right at the limit: shown whole, so hidden.
    const std::string pad(vpn::kMaxDumpedBody - r.spelling.size(), 'x');
    // The two extra bytes push the body over the limit, so the cut is made exactly at the secret's
    // end and must not move back.
    response.body = pad + r.spelling + "yy";
    EXPECT_EQ(vpn::dumpResponse(response, secrets, false), head + pad + kHidden + "\n... [2 more bytes not shown]");
    // Starting right at the limit: nothing of it shown.
    response.body = std::string(vpn::kMaxDumpedBody, 'x') + r.spelling;
    EXPECT_EQ(vpn::dumpResponse(response, secrets, false), head + std::string(vpn::kMaxDumpedBody, 'x') + "\n... [" +
                                                               std::to_string(r.spelling.size()) +
                                                               " more bytes not shown]");
  }
}

// A body kept only as far as the dump reads, with its whole size, dumps as the whole body
// does: across the limit, with a secret running across it in any spelling, and when the
// body is no longer than what is kept.
TEST(TraceDump, StartAsFarAsTheDumpReadsDumpsAsTheWholeBody) {
  const std::string token = "tok-9f8e7d-c2ln";
  vpn::Redactor secrets;
  secrets.add(token);
  // How many bytes of a body dumpResponse needs to see, which depends on the registered secrets. A
  // caller may keep that much of a large body and drop the rest.
  const size_t reads = vpn::dumpedBodyReads(secrets);
  // Reading to the limit is not enough: a secret that begins on the last shown byte can be
  // recognised only if its remaining bytes are read too. The next loop relies on this margin.
  ASSERT_GT(reads, vpn::kMaxDumpedBody + token.size());
  for (const std::string& spelling : {token, std::string(R"(\u0074ok-9f8e7d-c2l\u006E)")}) {
    // Places the secret relative to the limit: starting right at it, running across it with 3
    // bytes before, and ending right at it.
    for (size_t before : {size_t{0}, size_t{3}, spelling.size()}) {
      // With 0 and the plain token, the body is shorter than what is kept, so nothing is cut off
      // below. With reads and 3 * reads the kept start is a real prefix.
      for (size_t after : {size_t{0}, reads, 3 * reads}) {
        SCOPED_TRACE(spelling + " " + std::to_string(before) + " " + std::to_string(after));
        net::HttpResponse response;
        response.statusLine = "HTTP/1.1 200 OK";
        // The opening {"psk":"k"," is 12 bytes long. Taking 12 and before from the limit makes the
        // spelling start exactly before bytes ahead of the limit.
        response.body = R"({"psk":"k",")" + std::string(vpn::kMaxDumpedBody - before - 12, 'x') + spelling +
                        std::string(after, 'y');
        const std::string whole = vpn::dumpResponse(response, secrets, false);
        const size_t size = response.body.size();
        // The min matters: resize on a shorter body would grow it with zero bytes and change the
        // dump.
        response.body.resize(std::min(size, reads));
        // The last argument gives the size of the whole body, since the shortened one no longer
        // tells it. The number of bytes not shown must come from that argument for both dumps to
        // agree.
        EXPECT_EQ(vpn::dumpResponse(response, secrets, false, size), whole);
      }
    }
  }
}

// On a terminal the service's control characters become visible escapes in the dump, in
// the status line, the headers and the body; the dump's own line ends stay. Elsewhere
// every byte stays.
TEST(TraceDump, ServiceControlsVisibleOnATerminalOnly) {
  // The key itself holds an escape character. Secrets therefore have to be hidden before control
  // characters are made visible; in the other order the key would read k\x1b[2J-s3cret as plain
  // text and no longer match.
  const std::string key = "k\x1b[2J-s3cret";
  vpn::Redactor secrets;
  secrets.add(key);
  net::HttpResponse response;
  response.statusLine = "HTTP/1.1 200 \x1b]0;t\x07";
  // The literals are split after \x9B because a C++ hex escape takes every hex digit that follows
  // and would swallow the 31 or the 2. The header holds the same control once as the UTF-8 pair C2
  // 9B and once as a lone byte.
  response.headerLines = {"X-Title: \x1b]0;pwned\x07",
                          "X-Csi: \xC2\x9B"
                          "31m \x9B"
                          "2J",
                          "X-Key: " + key};
  response.body = "{\"m\":\"a\rb\x1b[2J\",\"k\":\"" + key + "\"}\r\n";
  // Both forms of the 9B control come out as \x9b. In the body a carriage return turns into \x0d
  // but a line feed stays, so lines still break; the CRLFs that the dump writes after the status
  // line and headers are not escaped.
  EXPECT_EQ(vpn::dumpResponse(response, secrets, true),
            "HTTP/1.1 200 \\x1b]0;t\\x07\r\n"
            "X-Title: \\x1b]0;pwned\\x07\r\n"
            "X-Csi: \\x9b31m \\x9b2J\r\n"
            "X-Key: " +
                kHidden +
                "\r\n"
                "\r\n"
                "{\"m\":\"a\\x0db\\x1b[2J\",\"k\":\"" +
                kHidden + "\"}\\x0d\n");
  // With the terminal flag off, the control bytes go through unchanged, yet the key is still
  // hidden: hiding does not depend on where the output goes.
  EXPECT_EQ(vpn::dumpResponse(response, secrets, false),
            "HTTP/1.1 200 \x1b]0;t\x07\r\n"
            "X-Title: \x1b]0;pwned\x07\r\n"
            "X-Csi: \xC2\x9B"
            "31m \x9B"
            "2J\r\n"
            "X-Key: " +
                kHidden +
                "\r\n"
                "\r\n"
                "{\"m\":\"a\rb\x1b[2J\",\"k\":\"" +
                kHidden + "\"}\r\n");
}

// Only the password part of the user info is replaced; the user name, host and port stay useful in
// the trace.
TEST(TraceSanitize, PasswordInTheUrlHiddenInTheCopyOnly) {
  net::HttpRequest r;
  r.method = "GET";
  r.url = "https://admin:pw@vpn.example.test:8443/v3/vpns/ikepolicies";
  net::HttpRequest shown = vpn::sanitize(r, {});
  EXPECT_EQ(shown.url, "https://admin:" + kHidden + "@vpn.example.test:8443/v3/vpns/ikepolicies");
  // The placeholder brings blanks and brackets into the URL, so curlLine has to put it in single
  // quotes where it would leave the original bare.
  EXPECT_EQ(vpn::curlLine(shown),
            "curl -s -L -X GET   'https://admin:" + kHidden + "@vpn.example.test:8443/v3/vpns/ikepolicies'");
  // The dump takes host and path from the URL and leaves the user info out of both. Calling rfind
  // with position 0 tests for a prefix without searching further.
  EXPECT_EQ(vpn::dumpRequest(shown).rfind("GET /v3/vpns/ikepolicies HTTP/1.1\r\nHost: vpn.example.test:8443\r\n", 0),
            0u);
  EXPECT_EQ(r.url, "https://admin:pw@vpn.example.test:8443/v3/vpns/ikepolicies");
}

// The password holds a double quote, so the error shows it in two spellings: with \" where the URL
// is quoted, and raw after parse. Both must be found from the same base URL. A base URL without
// user info leaves the message as it is.
TEST(TraceHideUrlPassword, WhereverTheUrlOrItsStartStandsInAnError) {
  const std::string base = "https://u:p\"w@h:1";
  const std::string error = "Get \"https://u:p\\\"w@h:1/v3/vpns\": refused; parse https://u:p\"w@h:1/x: bad";
  EXPECT_EQ(vpn::hideUrlPassword(error, base),
            "Get \"https://u:" + kHidden + "@h:1/v3/vpns\": refused; parse https://u:" + kHidden + "@h:1/x: bad");
  EXPECT_EQ(vpn::hideUrlPassword("Get \"https://h/\": refused", "https://h"), "Get \"https://h/\": refused");
}

TEST(TraceHideSecret, EveryOccurrenceReplaced) {
  EXPECT_EQ(vpn::hideSecret("token tok-9f8e7d, again tok-9f8e7d.", "tok-9f8e7d"),
            "token " + kHidden + ", again " + kHidden + ".");
  EXPECT_EQ(vpn::hideSecret("nothing secret here", "tok-9f8e7d"), "nothing secret here");
  // An empty string is found at every position, so an empty secret has to be skipped; replacing
  // its matches would fill the text with placeholders or not come to an end.
  EXPECT_EQ(vpn::hideSecret("an empty secret hides nothing", ""), "an empty secret hides nothing");
}

// The secrets of a run as the exchange registers them: the token it sent and the key
// given after -k.
const std::string kToken = "eyJhbGciOi.tok-9f8e7d.c2ln";
const std::string kPsk = "Psk-S3cr3t";

// One row of the redactor table. The secrets are registered in the order given, and some rows list
// the shorter of two overlapping secrets first to show that the longer one is still hidden whole.
struct RedactCase {
  const char* name;
  std::vector<std::string> secrets;
  std::string text;
  std::string shown;
};

class TraceRedactor : public ::testing::TestWithParam<RedactCase> {};

// Each row gets its own Redactor, so no secret carries over from one case to the next.
TEST_P(TraceRedactor, HidesEveryOccurrence) {
  vpn::Redactor secrets;
  for (const auto& secret : GetParam().secrets) secrets.add(secret);
  EXPECT_EQ(secrets.hide(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TraceRedactor,
    ::testing::Values(
        RedactCase{"TokenInAResponseHeader",
                   {kToken, kPsk},
                   "HTTP/1.1 200 OK\r\nX-Echo-Token: " + kToken + "\r\n\r\n{}",
                   "HTTP/1.1 200 OK\r\nX-Echo-Token: " + kHidden + "\r\n\r\n{}"},
        RedactCase{"TokenInABodyMember",
                   {kToken},
                   R"({"seen":")" + kToken + R"(","n":1})",
                   R"({"seen":")" + kHidden + R"(","n":1})"},
        RedactCase{"TokenInsideAnErrorLine",
                   {kToken},
                   "Get \"https://h/v3?t=" + kToken + "\": connection refused",
                   "Get \"https://h/v3?t=" + kHidden + "\": connection refused"},
        RedactCase{"KeyInAServiceMessage",
                   {kToken, kPsk},
                   R"({"message":"psk Psk-S3cr3t is too short"})",
                   R"({"message":"psk )" + kHidden + R"( is too short"})"},
        RedactCase{"KeyAsItReadsInsideJson",
                   {R"(my"key\x)"},
                   R"({"message":"psk my\"key\\x is weak"})",
                   R"({"message":"psk )" + kHidden + R"( is weak"})"},
        RedactCase{"KeyWithCharactersJsonWritesEscaped",
                   {"a<b>&c"},
                   R"({"m":"a\u003cb\u003e\u0026c","n":"a<b>&c"})",
                   R"({"m":")" + kHidden + R"(","n":")" + kHidden + R"("})"},
        RedactCase{"KeyShorterThanFourCharactersNotHidden", {"abc"}, "abc and abcd", "abc and abcd"},
        RedactCase{"KeyOfFourCharactersHidden", {"abcd"}, "abc and abcd", "abc and " + kHidden},
        RedactCase{"SecretContainingAnotherHiddenWhole",
                   {"S3cr3t", "Psk-S3cr3t-long"},
                   "Psk-S3cr3t-long, S3cr3t",
                   kHidden + ", " + kHidden},
        RedactCase{"SecretsSharingBytesBecomeOnePlaceholder", {"abcdef", "defghi"}, "<abcdefghi>", "<" + kHidden + ">"},
        RedactCase{"OverlappingRepeatsOfOneSecret", {"abab"}, "xababababx", "x" + kHidden + "x"},
        RedactCase{"AdjacentRepeatsStaySeparate", {"abcd"}, "abcdabcd", kHidden + kHidden},
        RedactCase{"SecretAtBothEnds", {kPsk}, kPsk + " mid " + kPsk, kHidden + " mid " + kHidden},
        RedactCase{"NoSecretInTheText", {kToken, kPsk}, "nothing to hide", "nothing to hide"},
        RedactCase{"NoSecretsRegistered", {}, kPsk, kPsk}, RedactCase{"EmptyText", {kPsk}, "", ""},
        // Other spellings that read back as a secret: in a JSON text any character may be
        // escaped, in a URL or a header value any byte percent-encoded.
        RedactCase{"SlashEscaped", {"ab/cd/ef"}, R"({"m":"ab\/cd\/ef"})", R"({"m":")" + kHidden + R"("})"},
        RedactCase{"NonAsciiLettersAsEscapes",
                   {"cl\xC3\xA9-secr\xC3\xA8te"},
                   R"({"m":"cl\u00e9-secr\u00E8te"})",
                   R"({"m":")" + kHidden + R"("})"},
        RedactCase{"UpperCaseHex", {"a<b>&c"}, R"({"m":"a\u003Cb\u003E\u0026c"})", R"({"m":")" + kHidden + R"("})"},
        RedactCase{"SurrogatePair",
                   {"key\xF0\x9F\x98\x80"
                    "end"},
                   R"(["key\ud83d\ude00end","key\uD83D\uDE00end"])",
                   R"([")" + kHidden + R"(",")" + kHidden + R"("])"},
        RedactCase{"ThreeByteLetterAsEscape", {"\xE6\x9D\xB1-key"}, R"("\u6771-key")", "\"" + kHidden + "\""},
        RedactCase{"TokenWithOneLetterEscaped",
                   {kToken},
                   R"({"seen":"\u0065yJhbGciOi.tok-9f8e7d.c2ln"})",
                   R"({"seen":")" + kHidden + R"("})"},
        RedactCase{"EveryCharacterEscaped", {"Psk1"}, R"(x\u0050\u0073\u006b\u0031x)", "x" + kHidden + "x"},
        RedactCase{"ShortEscapesOfControls", {"a\tb\nc"}, R"("a\tb\nc")", "\"" + kHidden + "\""},
        RedactCase{"PercentEncodedInAHeader",
                   {kPsk},
                   "X-Echo: Psk%2DS3cr3t\r\nX-Lower: %50%73%6b-S3cr3t\r\n",
                   "X-Echo: " + kHidden + "\r\nX-Lower: " + kHidden + "\r\n"},
        RedactCase{"PercentEncodedUtf8", {"cl\xC3\xA9-key"}, "?k=cl%C3%A9-key&x", "?k=" + kHidden + "&x"},
        RedactCase{"RawFormThatLooksEscaped", {R"(a\u0041%41b)"}, R"(say a\u0041%41b)", "say " + kHidden},
        RedactCase{"EscapedSpellingOverlapsRawOne", {"abcdef", "efgh"}, R"(abcd\u0065fgh)", kHidden},
        RedactCase{"NearMissEscapeNotHidden", {kPsk}, R"(Psk-S3cr3\u0075)", R"(Psk-S3cr3\u0075)"},
        RedactCase{"LoneSurrogateMatchesNothing",
                   {"ab\xEF\xBF\xBD"
                    "cd"},
                   R"(ab\ud800cd)",
                   R"(ab\ud800cd)"},
        RedactCase{"BrokenEscapesLeftAlone", {kPsk}, R"(\u00 \uZZZZ %4 %G0 \)", R"(\u00 \uZZZZ %4 %G0 \)"},
        // Spellings that stack encodings: a URL inside JSON, a form, JSON inside a JSON
        // string.
        RedactCase{"UrlInsideJson",
                   {"pass/word 2024"},
                   R"({"message":"see https:\/\/vpn.example\/check?psk=pass\/word%202024"})",
                   R"({"message":"see https:\/\/vpn.example\/check?psk=)" + kHidden + R"("})"},
        RedactCase{"FormEncoded", {"pass/word 2024"}, "rejected: psk=pass%2Fword+2024", "rejected: psk=" + kHidden},
        RedactCase{"FormEncodedLowerCase", {"pass/word 2024"}, "psk=pass%2fword+2024&x=1", "psk=" + kHidden + "&x=1"},
        RedactCase{"JsonInsideAJsonString",
                   {R"(ab"cd"ef-key)"},
                   R"({"message":"bad body {\"psk\":\"ab\\\"cd\\\"ef-key\"}"})",
                   R"({"message":"bad body {\"psk\":\")" + kHidden + R"(\"}"})"},
        RedactCase{"PercentSignOfTheSecretEncodedTwice", {"100%-sure"}, "q=100%2525-sure", "q=" + kHidden},
        RedactCase{"PlusOfTheSecretInAForm", {"a+b c+d"}, "f=a%2Bb+c%2bd", "f=" + kHidden},
        RedactCase{"PlusOfTheSecretAsWritten", {"a+b c+d"}, "a+b c+d", kHidden},
        // Stacked near misses stay as written: another byte, a broken escape, a fourth
        // layer.
        RedactCase{
            "StackedNearMissesUntouched",
            {"pass/word 2024"},
            R"(pass/word+2025 pass%2word+2024 pass\/word\u002O2024 pass/word%2B%2B2024 pass%2525252Fword 2024)",
            R"(pass/word+2025 pass%2word+2024 pass\/word\u002O2024 pass/word%2B%2B2024 pass%2525252Fword 2024)"}),
    [](const ::testing::TestParamInfo<RedactCase>& info) { return std::string(info.param.name); });

TEST(TraceSanitize, RunSecretsHiddenWhereverTheRequestHoldsThem) {
  // A key holding a quote, typed a second time into the description: the curl line
  // quotes the description, so the key must be gone before the quoting.
  const std::string key = "it's-s3cr3t";
  vpn::Redactor secrets;
  secrets.add(key);
  secrets.add(kToken);
  net::HttpRequest r;
  r.method = "POST";
  r.url = "https://h/v3/vpns/connections";
  // The first header is hidden because of its name. The second is found by value alone, and there
  // the word before the token has to survive.
  r.headers = {{"X-Auth-Token", kToken}, {"X-Note", "token " + kToken}};
  r.body = R"({"name":"c1","psk":"it's-s3cr3t","description":"my key it's-s3cr3t"})";

  net::HttpRequest shown = vpn::sanitize(r, secrets);
  // The psk member is covered by both the JSON masking and the registered secret, yet exactly one
  // quoted placeholder may result. In the description just the key is replaced, inside the
  // existing quotes.
  const std::string body = R"({"name":"c1","psk":)" + kQuotedHidden + R"(,"description":"my key )" + kHidden + R"("})";
  EXPECT_EQ(shown.headers[1].second, "token " + kHidden);
  // If quoting came first, the key would stand in the line as it'\''s-s3cr3t and the search for
  // it's-s3cr3t would miss it.
  EXPECT_EQ(vpn::curlLine(shown), "curl -s -L -X POST -H 'X-Auth-Token: " + kHidden + "' -H 'X-Note: token " + kHidden +
                                      "' --data '" + body + "' https://h/v3/vpns/connections");
  // The dump's length is the length of the body it shows.
  EXPECT_NE(vpn::dumpRequest(shown).find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(r.headers[1].second, "token " + kToken);
}

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

class TraceShellQuote : public ::testing::TestWithParam<QuoteCase> {};

// Nothing can be escaped inside single quotes in a shell, so a quote in the text ends the quoted
// part, adds \' and opens a new part: it's becomes 'it'\''s'.
TEST_P(TraceShellQuote, QuoteInsideIsClosedEscapedAndReopened) {
  EXPECT_EQ(vpn::shellQuoted(GetParam().text), GetParam().quoted);
}

// The empty text must give '' and not nothing, or the argument would vanish from the command line.
// Two quotes in a row are handled one by one, which leaves an empty quoted part between them.
INSTANTIATE_TEST_SUITE_P(Texts, TraceShellQuote,
                         ::testing::Values(QuoteCase{"NoQuote", "application/json", "'application/json'"},
                                           QuoteCase{"OneQuote", "it's", R"('it'\''s')"},
                                           QuoteCase{"QuotesAtBothEnds", "'x'", R"(''\''x'\''')"},
                                           QuoteCase{"TwoQuotesInARow", "a''b", R"('a'\'''\''b')"},
                                           QuoteCase{"OtherShellCharactersKept", R"(a\b $HOME `x` "y")",
                                                     R"('a\b $HOME `x` "y"')"},
                                           QuoteCase{"Empty", "", "''"}),
                         [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

// The URL is quoted as the other arguments are when a shell would read any of its
// characters specially; a plain URL stays as it is. Either way the shell reads it back
// as one word, the URL itself.
TEST(TraceCurl, UrlQuotedWhenAShellWouldReadItSpecially) {
  struct Row {
    const char* name;
    std::string url;
    bool quoted;
  };
  // The tilde counts as special at the start of the URL, where a shell expands it to a home
  // directory, but not in the middle, as the row with i~j shows. A query's ? and = do not bring
  // quotes by themselves.
  const Row rows[] = {
      {"Plain", "https://h:8443/v3/vpns/ikepolicies", false},
      {"PlainWithEscapesAndPunctuation", "http://127.0.0.1:1/a%20b/c-d_e.f+g,h=i~j@k", false},
      {"SingleQuote", "https://h/it's/v3", true},
      {"Semicolon", "https://h/a;rm -rf x/v3", true},
      {"Ampersand", "https://h/a&b/v3", true},
      {"CommandSubstitution", "https://h/$(touch x)/v3", true},
      {"Backquote", "https://h/`id`/v3", true},
      {"Dollar", "https://h/$HOME/v3", true},
      {"Query", "https://h/v3/vpns/ikepolicies?name=a%20b", false},
      {"Glob", "https://h/*/[ab]/v3", true},
      {"Braces", "https://h/{a,b}/v3", true},
      {"Pipe", "https://h/a|b/v3", true},
      {"Redirection", "https://h/a>b</v3", true},
      {"HashAndBang", "https://h/#!x", true},
      {"Backslash", "https://h/a\\b", true},
      {"DoubleQuote", "https://h/\"x\"", true},
      {"Blank", "https://h/a b", true},
      {"TildeAtTheStart", "~/v3", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    net::HttpRequest request;
    request.method = "GET";
    request.url = r.url;
    const std::string line = vpn::curlLine(request);
    const std::string expectedEnd = r.quoted ? vpn::shellQuoted(r.url) : r.url;
    EXPECT_EQ(line, "curl -s -L -X GET   " + expectedEnd);
    // Dropping the 5 characters of "curl " leaves the arguments, which the shell stores as $1, $2
    // and so on. The -- keeps set from taking -s as its own option, and "$@" prints each word
    // unsplit on its own line. If the quoting failed, a $(...) or a semicolon would take effect
    // here and change the output.
    auto words = testsupport::runProcess("/bin/sh", {"-c", "set -- " + line.substr(5) + "\nprintf '%s\\n' \"$@\""}, {});
    EXPECT_EQ(words.status, 0) << words.err;
    EXPECT_EQ(words.out, "-s\n-L\n-X\nGET\n" + r.url + "\n");
  }
}

TEST(TraceCurl, ShellReadsBackEveryArgument) {
  net::HttpRequest r;
  r.method = "PUT";
  r.url = "https://h:8443/v3/vpns/ikepolicies";
  // One value mixes a quote with a dollar sign, a backslash and a backquote, and the other is
  // nothing but quotes, so each has to come back through the shell as a single unchanged word.
  r.headers = {{"Accept", "application/json"}, {"X-Note", R"(it's $HOME \`x`)"}, {"X-Quotes", "''"}};
  r.body = R"({"description":"O'Brien's \"site\""})";
  const std::string line = vpn::curlLine(r);
  // Makes sure that the substr(5) below removes the command name and nothing else. It is an ASSERT
  // because the shell run would be meaningless otherwise.
  ASSERT_EQ(line.rfind("curl ", 0), 0u);
  // The shell splits the line into words; each is printed on a line of its own.
  auto words =
      testsupport::runProcess("/bin/sh", {"-c", "set -f; set -- " + line.substr(5) + "\nprintf '%s\\n' \"$@\""}, {});
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(words.out,
            "-s\n-L\n-X\nPUT\n-H\nAccept: application/json\n-H\nX-Note: it's $HOME \\`x`\n-H\nX-Quotes: ''\n"
            "--data\n{\"description\":\"O'Brien's \\\"site\\\"\"}\nhttps://h:8443/v3/vpns/ikepolicies\n");
}

// The encodings as a service, a proxy or a log writes them. `pick` says, for each
// character or byte that the encoding may leave as it is, whether to escape it anyway;
// `upper` picks the case of hex digits.
enum class Layer { Json, Percent, Form };
constexpr Layer kLayers[] = {Layer::Json, Layer::Percent, Layer::Form};

std::string layerName(Layer layer) {
  return layer == Layer::Json ? "Json" : layer == Layer::Percent ? "Percent" : "Form";
}

void appendUnit(std::string& out, unsigned unit, bool upper) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += (upper ? "0123456789ABCDEF" : "0123456789abcdef")[(unit >> shift) & 15];
}

// Applies one layer to the whole text, including any escapes an earlier layer wrote. The pick
// callback is asked again for each choice, so a random one gives mixed spellings and a constant
// one gives the fullest or the sparest.
template <typename Pick>
std::string encode(const std::string& text, Layer layer, Pick&& pick, bool upper) {
  std::string out;
  if (layer == Layer::Json) {
    for (size_t i = 0; i < text.size();) {
      const size_t start = i;
      // decodeUtf8 moves i past the character it reads, which is why the loop has no step of its
      // own. The start position is kept so that an unescaped character can be copied with its
      // original bytes.
      const char32_t cp = util::decodeUtf8(text, i);
      const bool must = cp == '"' || cp == '\\' || cp < 0x20;
      // Quotes, backslashes and control characters cannot stand bare in a JSON string, so pick is
      // not asked about them here.
      if (!must && !pick()) {
        out.append(text, start, i - start);
      } else if (cp == '/' || ((cp == '"' || cp == '\\') && pick())) {
        out += '\\';
        out += static_cast<char>(cp);
      } else if (cp >= 0x10000) {
        // JSON writes characters beyond 0xFFFF as a surrogate pair. For U+1F600, v is 0xF600; its
        // upper part 0x3D gives D83D and its lower ten bits 0x200 give DE00.
        const unsigned v = static_cast<unsigned>(cp) - 0x10000;
        appendUnit(out, 0xD800 + (v >> 10), upper);
        appendUnit(out, 0xDC00 + (v & 0x3FF), upper);
      } else {
        appendUnit(out, static_cast<unsigned>(cp), upper);
      }
    }
    return out;
  }
  for (char c : text) {
    // Bytes that may stay as they are. Any other byte has to be percent-encoded, including each
    // byte of a UTF-8 letter, so é becomes %c3%a9. The slash is in the list, which makes its
    // escape optional.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    // A form may write a blank as + or as %20, and pick chooses. A plus sign in the text is not in
    // the plain list, so it becomes %2B and cannot be mistaken for a blank.
    if (layer == Layer::Form && c == ' ' && !pick()) {
      out += '+';
    } else if (plain && !pick()) {
      out += c;
    } else {
      out += '%';
      util::appendHexByte(out, static_cast<unsigned char>(c), upper);
    }
  }
  return out;
}

// The issue's key, and one holding every byte the encodings treat specially.
const std::vector<std::string> kStackSecrets = {"pass/word 2024", "k\"e%y+\\\xC3\xA9 \xF0\x9F\x98\x80/2024"};

// Every stack of one to three encodings, each layer escaping all it may or only what it
// must, hex digits in either case: the stretch is hidden whole, the text around it kept.
TEST(TraceRedactorStacks, EveryStackOfUpToThreeEncodings) {
  vpn::Redactor secrets;
  for (const auto& secret : kStackSecrets) secrets.add(secret);
  // Holds 3 + 9 + 27 = 39 stacks. With two escaping styles, two hex cases and two secrets, that
  // makes 312 spellings to hide.
  std::vector<std::vector<Layer>> stacks;
  for (Layer a : kLayers) {
    stacks.push_back({a});
    for (Layer b : kLayers) {
      stacks.push_back({a, b});
      for (Layer c : kLayers) stacks.push_back({a, b, c});
    }
  }
  for (const auto& stack : stacks) {
    for (bool all : {false, true}) {
      for (bool upper : {false, true}) {
        for (const auto& secret : kStackSecrets) {
          std::string spelled = secret;
          std::string name;
          // The first layer of a stack is the innermost one. With Form and then Percent, escaping
          // just what is required, "pass/word 2024" becomes pass/word+2024 and then
          // pass/word%2B2024, which has to be undone from the outside in.
          for (Layer layer : stack) {
            spelled = encode(
                spelled, layer, [all] { return all; }, upper);
            name += layerName(layer) + " ";
          }
          SCOPED_TRACE(name + (all ? "escaping all" : "escaping what it must") + (upper ? ", upper case" : "") + ": " +
                       spelled);
          // The text around the spelling shows that the match has the right extent: a stretch too
          // short would leave escape remains before the >, and one too long would eat a bracket.
          EXPECT_EQ(secrets.hide("say <" + spelled + "> ok"), "say <" + kHidden + "> ok");
        }
      }
    }
  }
}

// The encodings undone as a whole text, the plain way, to check the filter against.
std::string decodeAll(const std::string& text, Layer layer) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Reads a fixed number of hex digits starting at a position. It returns false at the end of
    // the text or on a character that is no hex digit; value may then be partly filled and must
    // not be used.
    auto hexAt = [&](size_t at, size_t digits, unsigned& value) {
      value = 0;
      if (at + digits > text.size()) return false;
      for (size_t k = at; k < at + digits; ++k) {
        if (!util::isHexDigit(text[k])) return false;
        value = value * 16 + static_cast<unsigned>(util::hexDigitValue(text[k]));
      }
      return true;
    };
    unsigned v = 0;
    if (layer != Layer::Json) {
      if (layer == Layer::Form && c == '+') {
        out += ' ';
      } else if (c == '%' && hexAt(i + 1, 2, v)) {
        out += static_cast<char>(v);
        // Skips the two digits; the loop's own step passes the percent sign. The decoded byte is
        // not looked at again, so one call undoes exactly one layer and %2541 gives %41, not A.
        i += 2;
      } else {
        out += c;
      }
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    // The letters here and the characters in the table below must keep the same order, since the
    // index found in one is used in the other.
    const std::string_view shorts = "\"\\/bfnrt";
    const size_t which = shorts.find(text[i + 1]);
    if (which != std::string_view::npos) {
      out += "\"\\/\b\f\n\r\t"[which];
      ++i;
      continue;
    }
    unsigned low = 0;
    if (text[i + 1] == 'u' && hexAt(i + 2, 4, v)) {
      // Outside the surrogate range one unit is a whole character. The escape is six characters
      // long, so i moves by 5 and the loop adds the last.
      if (v < 0xD800 || v > 0xDFFF) {
        util::appendUtf8(out, static_cast<char32_t>(v));
        i += 5;
        continue;
      }
      // A high surrogate counts only with a low one escaped right behind it. The compare at i + 6
      // cannot start past the end of the text, because hexAt has already found four digits up to
      // there.
      if (v < 0xDC00 && text.compare(i + 6, 2, "\\u") == 0 && hexAt(i + 8, 4, low) && low >= 0xDC00 && low <= 0xDFFF) {
        // Reverses the split made in encode: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The pair is twelve characters long, hence the step of 11.
        util::appendUtf8(out, static_cast<char32_t>(0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00)));
        i += 11;
        continue;
      }
    }
    // A broken escape or a lone surrogate comes down to here. Just the backslash is copied, and
    // the characters after it are read as ordinary text in the following rounds.
    out += c;
  }
  return out;
}

// Whether `text` reads back as holding `secret` as written or through any stack of up to
// three encodings.
bool readsBackAs(const std::string& text, const std::string& secret, int layersLeft = 3) {
  if (text.find(secret) != std::string::npos) return true;
  if (layersLeft == 0) return false;
  for (Layer layer : kLayers) {
    const std::string decoded = decodeAll(text, layer);
    // A layer that changes nothing is not followed, as it would repeat the same search with fewer
    // layers left. Layers may be undone in any order, so at most 27 full paths are tried.
    if (decoded != text && readsBackAs(decoded, secret, layersLeft - 1)) return true;
  }
  return false;
}

// A made-up secret, spelled through a random stack of up to three encodings with random
// choices at each character, inside random text made of the bytes escapes are made of:
// what the filter leaves never reads back as the secret.
TEST(TraceRedactorStacks, FilteredTextNeverReadsBackAsTheSecret) {
  // The fixed seed makes a build run through the same rounds each time, so a failure can be
  // repeated.
  std::mt19937 random(20261218);
  auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  // Multi-byte letters are single entries, so a secret is valid UTF-8, which the JSON layer needs
  // because it reads whole characters. The others are characters that escapes are built from.
  const std::vector<std::string> secretBytes = {
      "a", "B", "7", "f", "/", " ", "%", "+", "\\", "\"", "u", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  const std::vector<std::string> noise = {"x", "0",  "2",     "5",    "c",  "F", "%", "%2",  "%25",
                                          "+", "\\", "\\u00", "\\\\", "\"", " ", "u", "\xC3"};
  for (int round = 0; round < 1500; ++round) {
    // The target length is drawn anew on each pass but is at least 4, so a finished secret has at
    // least the four bytes that the Redactor needs to hide it.
    std::string secret;
    while (secret.size() < 4 + below(6)) secret += secretBytes[below(static_cast<unsigned>(secretBytes.size()))];
    std::string spelled = secret;
    // Draws 0 to 3 layers; with 0 the secret stands in the text as it is.
    for (unsigned layers = below(4); layers > 0; --layers) {
      spelled = encode(
          spelled, kLayers[below(3)], [&] { return below(3) == 0; }, below(2) == 1);
    }
    auto someNoise = [&] {
      std::string text;
      for (unsigned n = below(8); n > 0; --n) text += noise[below(static_cast<unsigned>(noise.size()))];
      return text;
    };
    // In half of the rounds the spelling appears twice. The noise between may be empty, so two
    // spellings can also stand directly next to each other.
    const std::string text = someNoise() + spelled + someNoise() + (below(2) ? spelled : "") + someNoise();
    vpn::Redactor secrets;
    secrets.add(secret);
    const std::string shown = secrets.hide(text);
    // Checked in every round, even when noise has spoilt the spelling: neither what was left in
    // place nor what a placeholder now borders on may decode to the secret.
    ASSERT_FALSE(readsBackAs(shown, secret)) << "secret " << secret << "\ntext " << text << "\nshown " << shown;
    // The noise before the spelling may break it (a backslash that pairs with its
    // first); a spelling that still reads back is hidden.
    if (readsBackAs(text, secret)) {
      // The check above would also pass if the filter simply dropped text. This one asks for the
      // placeholder whenever the input really held the secret in a readable form.
      ASSERT_NE(shown.find(kHidden), std::string::npos) << "secret " << secret << "\ntext " << text;
    }
  }
}

}  // namespace
