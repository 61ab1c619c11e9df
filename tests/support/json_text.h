#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "json/decode.h"

namespace testsupport {

// Decodes a JSON text written out in a test; a text that does not decode fails the test.
inline json::Value parseJson(std::string_view text) {
  json::Value v;
  util::Error err = json::decode(text, v);
  EXPECT_FALSE(err) << err.text() << " in " << text;
  return v;
}

}  // namespace testsupport
