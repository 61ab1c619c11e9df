#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace configuration {

struct TokenClaims {
  std::string userName;
  std::string email;
  std::string userId;
};

// The identity claims carried in the payload of a stored access token ("bearer
// <header>.<payload>.<signature>"). Anything malformed gives empty claims.
TokenClaims claimsFromAccessToken(std::string_view accessToken);

// Strict standard-alphabet base64 (padding required); none for any other input.
std::optional<std::string> decodeBase64Std(std::string_view in);

}  // namespace configuration
