/*
 * The tests build tokens from a scheme word, a space and dot-separated parts, and check the claims
 * read from the second part. The helpers chain: one makes a JSON payload of a chosen encoded
 * length, one encodes it without padding, one wraps it into a token. A malformed token shows up as
 * three empty claims, not as an error. The last test calls the base64 decoder directly, which
 * insists on the padding that tokens may leave out.
 */
#include "configuration/token_claims.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using configuration::claimsFromAccessToken;

// Standard-alphabet base64 without padding, as tokens carry their parts.
std::string base64Unpadded(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit indexes: "foo" is 0x666F6F and
    // gives "Zm9v". The casts keep bytes above 0x7F from being sign-extended into the higher bits.
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One leftover byte needs two symbols ("f" gives "Zg") and two need three ("fo" gives "Zm8");
  // the unused low bits stay zero.
  if (bytes.size() - i == 1) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    for (int shift : {18, 12, 6}) out += kAlphabet[(n >> shift) & 63];
  }
  return out;
}

std::string tokenWithPayload(const std::string& payloadJson) {
  return "bearer " + base64Unpadded("{\"alg\":\"none\"}") + "." + base64Unpadded(payloadJson) + ".c2lnbmF0dXJl";
}

// A claims document padded with spaces so that its encoded length has the wanted
// remainder modulo 4 (0, 2 or 3; 1 cannot occur).
std::string payloadWithRemainder(int remainder) {
  // Each space goes right after the opening brace, where JSON ignores it, and adds one byte.
  // Payloads of 3k, 3k+1 and 3k+2 bytes encode to 4k, 4k+2 and 4k+3 symbols, so two insertions at
  // most reach a valid remainder; asking for 1 would never end the loop.
  std::string json = R"({"user_name":"bob","email":"bob@example.test","user_id":"id-7"})";
  while (static_cast<int>(base64Unpadded(json).size() % 4) != remainder) json.insert(1, " ");
  return json;
}

TEST(TokenClaimsTest, PaddingIsRestoredForEveryPayloadLength) {
  // Remainder 0 needs no padding, 2 needs "==" and 3 needs "=".
  for (int remainder : {0, 2, 3}) {
    SCOPED_TRACE(remainder);
    std::string payload = payloadWithRemainder(remainder);
    ASSERT_EQ(static_cast<int>(base64Unpadded(payload).size() % 4), remainder);
    auto claims = claimsFromAccessToken(tokenWithPayload(payload));
    EXPECT_EQ(claims.userName, "bob");
    EXPECT_EQ(claims.email, "bob@example.test");
    EXPECT_EQ(claims.userId, "id-7");
  }
}

TEST(TokenClaimsTest, PayloadThatAlreadyCarriesPaddingIsRead) {
  // With "==" added the length is a multiple of 4 again, so the reader must not append more.
  std::string payload = base64Unpadded(payloadWithRemainder(2)) + "==";
  auto claims = claimsFromAccessToken("bearer h." + payload + ".s");
  EXPECT_EQ(claims.userName, "bob");
}

TEST(TokenClaimsTest, MalformedTokensGiveEmptyClaims) {
  // These claims encode to a text holding '+'; its URL-safe spelling ('-') is refused.
  const std::string plusClaims = R"({"user_name":"a?~>","x":"~~~"})";
  std::string standard = base64Unpadded(plusClaims);
  // Without a '+' or '/' the URL-safe spelling would equal the standard one, and its case below
  // would hold a valid token.
  ASSERT_NE(standard.find_first_of("+/"), std::string::npos);
  std::string urlSafe = standard;
  for (char& ch : urlSafe) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
  EXPECT_EQ(claimsFromAccessToken("bearer h." + standard + ".s").userName, "a?~>") << "standard alphabet works";

  struct Case {
    const char* name;
    std::string token;
  };
  // Most cases differ from a good token in one respect. "abcde" leaves a single symbol over, whose
  // 6 bits cannot make a byte, and in the last case the well-formed user_name is dropped too.
  const Case cases[] = {
      {"empty", ""},
      {"no space", "bearer." + base64Unpadded(payloadWithRemainder(0)) + ".sig"},
      {"two parts", "bearer h." + base64Unpadded(payloadWithRemainder(0))},
      {"two spaces leave the second word empty", "bearer  h." + base64Unpadded(payloadWithRemainder(0)) + ".s"},
      {"URL-safe alphabet", "bearer h." + urlSafe + ".s"},
      {"length with remainder 1", "bearer h.abcde.s"},
      {"not base64", "bearer h.!!!!.s"},
      {"not JSON", "bearer h." + base64Unpadded("not json") + ".s"},
      {"JSON list", "bearer h." + base64Unpadded(R"(["bob"])") + ".s"},
      {"claim of the wrong type spoils all", tokenWithPayload(R"({"user_name":"bob","user_id":7})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto claims = claimsFromAccessToken(c.token);
    EXPECT_EQ(claims.userName, "");
    EXPECT_EQ(claims.email, "");
    EXPECT_EQ(claims.userId, "");
  }
}

TEST(TokenClaimsTest, MissingClaimIsEmptyAndOthersKept) {
  // A null claim counts as missing, unlike the number 7 above, and an unknown claim may have any
  // type.
  auto claims = claimsFromAccessToken(tokenWithPayload(R"({"email":"e@x","user_id":null,"other":[1]})"));
  EXPECT_EQ(claims.userName, "");
  EXPECT_EQ(claims.email, "e@x");
  EXPECT_EQ(claims.userId, "");
}

TEST(TokenClaimsTest, SchemeWordAndExtraPartsDoNotMatter) {
  std::string payload = base64Unpadded(payloadWithRemainder(3));
  EXPECT_EQ(claimsFromAccessToken("token h." + payload + ".s").userName, "bob");
  EXPECT_EQ(claimsFromAccessToken("bearer h." + payload + ".s.extra").userName, "bob");
}

TEST(DecodeBase64StdTest, StrictStandardAlphabet) {
  struct Case {
    const char* in;
    bool ok;
    const char* want;
  };
  // "Pz8/" and "Pz8_" differ only in the last symbol. Missing padding, data after padding and a
  // trailing newline are all refused, while empty input succeeds with an empty result.
  const Case cases[] = {
      {"", true, ""},          {"Zg==", true, "f"},   {"Zm8=", true, "fo"},
      {"Zm9v", true, "foo"},   {"Pz8/", true, "???"}, {"+/+/", true, "\xfb\xff\xbf"},
      {"Zg", false, ""},       {"Z===", false, ""},   {"Zg=a", false, ""},
      {"Zg==Zg==", false, ""}, {"Zm9v\n", false, ""}, {"Pz8_", false, ""},
      {"-_-_", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::optional<std::string> got = configuration::decodeBase64Std(c.in);
    EXPECT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
