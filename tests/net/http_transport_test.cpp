#include "net/http_transport.h"

#include <gtest/gtest.h>

#include <string>

#include "support/raw_server.h"

namespace {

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
  request.headers = {{"Accept", "application/json"}, {"X-Auth-Token", c.value}};
  util::Error err = net::checkHeaderValues(request);
  if (!c.refused) {
    EXPECT_FALSE(err) << err.text();
    return;
  }
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "header \"X-Auth-Token\" holds a control character");
}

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
  EXPECT_EQ(sent.err.text(), "Post \"" + request.url + "\": header \"X-Auth-Project-Id\" holds a control character");
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
