/*
 * Extracts identity claims from a stored access token without checking its signature. The token is
 * split at the space and then at the dots, the middle part is padded and decoded from base64, and
 * the resulting JSON object is searched for three keys.
 */
#include "configuration/token_claims.h"

#include "json/decode.h"
#include "util/strings.h"

namespace configuration {

std::optional<std::string> decodeBase64Std(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Empty input passes this check and decodes to an empty string.
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = in[i + static_cast<size_t>(k)];
      if (c == '=') {
        // Padding only in the last group, only in its last two places, and only at the end.
        if (i + 4 != in.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
        continue;
      }
      // Once padding has begun nothing else may follow, so "TQ=a" is refused.
      if (pad > 0) return std::nullopt;
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values form 24 bits, cut into three bytes: "TWFu" gives 19, 22, 5, 46 and so
    // "Man". Each padding sign drops one byte, so "TQ==" yields only "M".
    unsigned n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                 (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

TokenClaims claimsFromAccessToken(std::string_view accessToken) {
  std::vector<std::string> words = util::split(accessToken, ' ');
  if (words.size() < 2) return {};
  std::vector<std::string> parts = util::split(words[1], '.');
  if (parts.size() < 3) return {};
  std::string payload = parts[1];
  // Token parts come without padding, which the strict decoder demands: 6 characters gain "==", 7
  // gain "=". A remainder of 1 is no valid length and is left for the decoder to refuse.
  switch (payload.size() % 4) {
    case 2:
      payload += "==";
      break;
    case 3:
      payload += "=";
      break;
    default:
      break;
  }
  std::optional<std::string> bytes = decodeBase64Std(payload);
  if (!bytes) return {};
  json::Value doc;
  if (json::decode(*bytes, doc) || !doc.is_object()) return {};
  TokenClaims claims;
  struct Claim {
    const char* key;
    std::string* target;
  } wanted[] = {{"user_name", &claims.userName}, {"email", &claims.email}, {"user_id", &claims.userId}};
  for (const auto& c : wanted) {
    auto it = doc.find(c.key);
    if (it == doc.end() || it->is_null()) continue;
    // One claim of the wrong kind discards them all, including those already copied; a missing or
    // null claim just stays empty.
    if (!it->is_string()) return {};
    *c.target = it->get<std::string>();
  }
  return claims;
}

}  // namespace configuration
