/*
 * Pins down how a URL string is split into parts, which strings are refused and with what text,
 * and how the helpers around it encode query values, compare origins and hide passwords. The parse
 * tables cover success and refusal separately, because a result is either a usable value or an
 * error. The origin test compares two parsed URLs, whereas the password helpers work on the raw
 * string and so also handle URLs that parseUrl refuses.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A URL and the parts expected from it. The authority keeps the port and any IPv6 brackets as
// written; the host has neither. A port that is not given stays empty here, with no default filled
// in.
struct UrlCase {
  const char* name;
  std::string raw;
  std::string scheme;
  std::string authority;
  std::string host;
  std::string port;
  std::string requestUri;
};

class UrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, Parts) {
  const UrlCase& c = GetParam();
  auto parsed = net::parseUrl(c.raw);
  // The parts are only meaningful without an error, so a refused URL ends the test here and shows
  // its message.
  ASSERT_FALSE(parsed.err) << parsed.err.text();
  EXPECT_EQ(parsed.value.scheme, c.scheme);
  EXPECT_EQ(parsed.value.authority, c.authority);
  EXPECT_EQ(parsed.value.host, c.host);
  EXPECT_EQ(parsed.value.port, c.port);
  EXPECT_EQ(parsed.value.requestUri, c.requestUri);
}

// The request URI is what follows the authority, up to the fragment, with its escapes left as they
// are: "%2F" does not turn into a slash. It gets a leading slash when the path is missing, so
// "?x=1" becomes "/?x=1". A lone "?" is kept, and "h:" keeps its colon in the authority although
// the port is empty. Without "//" after the scheme there is no authority, so the text after the
// colon, 443, lands in the request URI.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlParse,
    ::testing::Values(
        UrlCase{"ServiceUrlWithQuery", "https://vpn-api.example.test:443/v3/vpns/ikepolicies?name=a%20b", "https",
                "vpn-api.example.test:443", "vpn-api.example.test", "443", "/v3/vpns/ikepolicies?name=a%20b"},
        UrlCase{"SchemeIsLowerCasedHostKeptAsWritten", "HTTPS://Vpn.Example.Test/v3", "https", "Vpn.Example.Test",
                "Vpn.Example.Test", "", "/v3"},
        UrlCase{"NoPathIsSlash", "https://127.0.0.1:8443", "https", "127.0.0.1:8443", "127.0.0.1", "8443", "/"},
        UrlCase{"QueryWithoutPath", "http://127.0.0.1?x=1", "http", "127.0.0.1", "127.0.0.1", "", "/?x=1"},
        UrlCase{"FragmentIsDropped", "https://h/p?q=1#frag", "https", "h", "h", "", "/p?q=1"},
        UrlCase{"UserInformationIsNotPartOfTheAuthority", "https://user:pw@h:8443/p", "https", "h:8443", "h", "8443",
                "/p"},
        UrlCase{"BracketedIpv6WithPort", "https://[::1]:8443/v3", "https", "[::1]:8443", "::1", "8443", "/v3"},
        UrlCase{"BracketedIpv6WithoutPort", "http://[fe80::1]/", "http", "[fe80::1]", "fe80::1", "", "/"},
        UrlCase{"EmptyPortAfterColon", "https://h:/p", "https", "h:", "h", "", "/p"},
        UrlCase{"EmptyQueryKept", "https://h/p?", "https", "h", "h", "", "/p?"},
        UrlCase{"TripleSlashWithSchemeHasEmptyHost", "http:///p", "http", "", "", "", "/p"},
        // A bare host and port reads as a scheme and an opaque part, so callers that want
        // http or https refuse it by its scheme.
        UrlCase{"HostAndPortReadAsSchemeAndOpaque", "Vpn.example.test:443", "vpn.example.test", "", "", "", "443"},
        UrlCase{"ValidEscapesInPath", "https://h/a%2Fb%20c", "https", "h", "h", "", "/a%2Fb%20c"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

// A URL that must be refused, with the complete message expected, so a change of wording in the
// parser shows up here.
struct BadUrlCase {
  const char* name;
  std::string raw;
  std::string error;
};

class UrlRefused : public ::testing::TestWithParam<BadUrlCase> {};

TEST_P(UrlRefused, ErrorText) {
  auto parsed = net::parseUrl(GetParam().raw);
  ASSERT_TRUE(parsed.err);
  EXPECT_EQ(parsed.err.text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlRefused,
    ::testing::Values(
        BadUrlCase{"NothingBeforeTheColon", "://vpn.example.test",
                   "parse \"://vpn.example.test\": missing protocol scheme"},
        BadUrlCase{"DigitFirstIsNoScheme", "1https://h",
                   "parse \"1https://h\": first path segment in URL cannot contain colon"},
        BadUrlCase{"AddressAndPortWithoutScheme", "127.0.0.1:8443",
                   "parse \"127.0.0.1:8443\": first path segment in URL cannot contain colon"},
        BadUrlCase{"UnclosedIpv6Bracket", "https://[::1:8443/v3",
                   "parse \"https://[::1:8443/v3\": missing ']' in host"},
        BadUrlCase{"PortNotANumber", "https://h:x/v3", "parse \"https://h:x/v3\": invalid port \":x\" after host"},
        BadUrlCase{"PortWithLetterAfterDigits", "https://h:44x",
                   "parse \"https://h:44x\": invalid port \":44x\" after host"},
        BadUrlCase{"TextAfterIpv6Bracket", "https://[::1]x/",
                   "parse \"https://[::1]x/\": invalid port \"x\" after host"},
        BadUrlCase{"BadPercentEscape", "https://h/a%zz", "parse \"https://h/a%zz\": invalid URL escape \"%zz\""},
        BadUrlCase{"PercentAtTheEnd", "https://h/a%", "parse \"https://h/a%\": invalid URL escape \"%\""},
        BadUrlCase{"PercentWithOneDigit", "https://h/a%4", "parse \"https://h/a%4\": invalid URL escape \"%4\""},
        BadUrlCase{"BlankInHost", "https://a b/", "parse \"https://a b/\": invalid character \" \" in host name"}),
    [](const ::testing::TestParamInfo<BadUrlCase>& info) { return std::string(info.param.name); });

TEST(UrlRefusedControlCharacters, AnywhereInTheUrl) {
  // The zero byte is appended as a character, because a string built from a plain literal would
  // stop at it and the case would test a valid URL.
  for (std::string raw : {std::string("https://h/a\nb"), std::string("https://h\t/"), std::string("https://h/\x7f"),
                          std::string("https://h/") + '\0'}) {
    SCOPED_TRACE(raw);
    auto parsed = net::parseUrl(raw);
    ASSERT_TRUE(parsed.err);
    EXPECT_EQ(parsed.err.text().rfind("parse \"https://h", 0), 0u) << parsed.err.text();
    EXPECT_NE(parsed.err.text().find("invalid control character in URL"), std::string::npos) << parsed.err.text();
    // The quoted URL shows the control character escaped, never raw.
    EXPECT_EQ(parsed.err.text().find_first_of(std::string("\n\t\x7f\0", 4)), std::string::npos);
  }
}

TEST(QueryValueEncoding, Bytes) {
  struct Row {
    const char* name;
    std::string value;
    std::string encoded;
  };
  // Encoding goes byte by byte: the two UTF-8 bytes C3 BC become "%C3%BC", and a lone FF, which is
  // not valid UTF-8, is encoded all the same. A blank becomes "%20" and a real plus "%2B", so the
  // two stay apart even for a server that reads plus as a blank. The percent sign is encoded too,
  // so a value must be passed in raw: "my%20vpn" would come out as "my%2520vpn".
  const Row rows[] = {
      {"Empty", "", ""},
      {"UnreservedKept", "AZaz09-_.~", "AZaz09-_.~"},
      {"BlankIsPercentTwenty", "my vpn", "my%20vpn"},
      {"PlusIsEncoded", "a+b", "a%2Bb"},
      {"ReservedCharactersEncoded", "a/b?c=d&e#f", "a%2Fb%3Fc%3Dd%26e%23f"},
      {"PercentEncoded", "100%", "100%25"},
      {"UpperCaseHex", "\x1f:", "%1F%3A"},
      {"NonAsciiBytesEncoded", "gr\xC3\xBC\xC3\x9F", "gr%C3%BC%C3%9F"},
      {"HighByteAlone", "\xff", "%FF"},
      {"QuotesAndBrackets", "[\"x\"]", "%5B%22x%22%5D"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(net::percentEncodeQueryValue(r.value), r.encoded);
  }
}

TEST(UrlSameOrigin, SchemeHostAndPortWithDefaults) {
  struct Row {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"SameUrlOtherPath", "https://h/a", "https://h/b?x=1", true},
      {"DefaultHttpsPortFilledIn", "https://h/", "https://h:443/", true},
      {"DefaultHttpPortFilledIn", "http://h:80/", "http://h/", true},
      {"HostLetterCaseIgnored", "https://VPN.example.test/", "https://vpn.EXAMPLE.test/", true},
      {"SchemeLetterCaseIgnored", "HTTPS://h/", "https://h/", true},
      {"Ipv6DefaultPort", "https://[::1]/", "https://[::1]:443/", true},
      {"HttpsToHttp", "https://h/", "http://h/", false},
      {"HttpToHttps", "http://h/", "https://h/", false},
      {"SchemeDefaultsDoNotCross", "https://h:80/", "http://h/", false},
      {"OtherHost", "https://h/", "https://g/", false},
      {"SubdomainIsAnotherHost", "https://h/", "https://evil.h/", false},
      {"OtherPort", "https://127.0.0.1:8443/", "https://127.0.0.1:8444/", false},
      {"ExplicitPortAgainstDefault", "https://h:8443/", "https://h/", false},
      {"UserInformationDoesNotMatter", "https://a@h/", "https://b@h/", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto a = net::parseUrl(r.a);
    auto b = net::parseUrl(r.b);
    ASSERT_FALSE(a.err) << a.err.text();
    ASSERT_FALSE(b.err) << b.err.text();
    EXPECT_EQ(net::sameOrigin(a.value, b.value), r.same);
    // The answer must not depend on which URL comes first, so each row is checked in both
    // directions.
    EXPECT_EQ(net::sameOrigin(b.value, a.value), r.same);
  }
}

// The password of the user part is found where parseUrl finds the user part: after the
// scheme's "//", up to the authority's last "@", before any path, query or fragment.
TEST(UrlUserPassword, HiddenInPlaceAndDecodedForSending) {
  // For each raw URL, the text with its password replaced by "X" and the decoded password. An
  // empty password goes with an unchanged text.
  struct Row {
    const char* name;
    std::string raw;
    std::string hidden;
    std::string password;
  };
  // The first colon ends the user name, so "u:a:b" has the password "a:b"; the last "@" ends the
  // password, so "u:p@ss@h" has "p@ss". Escapes are decoded for sending, with hex digits in either
  // case: "p%40ss%2fw" gives "p@ss/w". With nothing after the colon no "X" is put in. A bad port
  // or a bad escape elsewhere does not stop the hiding, so a URL can be masked before it appears
  // in an error text.
  const Row rows[] = {
      {"UserAndPassword", "https://user:pass@h:8443/v3", "https://user:X@h:8443/v3", "pass"},
      {"PercentEscapesDecoded", "https://u:p%40ss%2fw@h/", "https://u:X@h/", "p@ss/w"},
      {"AtSignInThePasswordLastAtEndsIt", "https://u:p@ss@h/p", "https://u:X@h/p", "p@ss"},
      {"ColonInThePasswordKept", "http://u:a:b@h", "http://u:X@h", "a:b"},
      {"NoPath", "https://u:pw@h", "https://u:X@h", "pw"},
      {"AtInPathIsNoUserPart", "https://h/a:b@c", "https://h/a:b@c", ""},
      {"AtInQueryIsNoUserPart", "https://h?u:p@x", "https://h?u:p@x", ""},
      {"AtInFragmentIsNoUserPart", "https://h#u:p@x", "https://h#u:p@x", ""},
      {"UserWithoutPassword", "https://user@h/", "https://user@h/", ""},
      {"EmptyPassword", "https://user:@h/", "https://user:@h/", ""},
      {"NoAuthority", "mailto:u:p@h", "mailto:u:p@h", ""},
      {"InvalidUrlStillHidden", "https://u:pw@h:x/%zz", "https://u:X@h:x/%zz", "pw"},
      {"UpperCaseScheme", "HTTPS://u:pw@h", "HTTPS://u:X@h", "pw"},
      {"NoUrl", "", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(net::hideUserPassword(r.raw, "X"), r.hidden);
    EXPECT_EQ(net::userPassword(r.raw), r.password);
  }
}

}  // namespace
