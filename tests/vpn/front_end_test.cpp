#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "i18n/catalogue.h"
#include "vpn/multi_cmd.h"

namespace {

TEST(FrontEndNames, TrimmedCommand) {
  struct Row {
    const char* given;
    const char* trimmed;
  };
  const Row rows[] = {
      {"vpn-vpn-create", "create"},
      {"vpn-create", "create"},
      {"ike-create", "ike-create"},
      {"ikes", "ikes"},
      {"myvpn-x", "myx"},
      {"vpn", "vpn"},
      {"", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given);
    EXPECT_EQ(vpn::getTrimmedCommand(r.given), r.trimmed);
  }
}

TEST(FrontEndNames, EnvironmentVariableName) {
  EXPECT_EQ(vpn::getCfEnvVarName("ENDPOINT"), "CF_VPN_ENDPOINT");
  EXPECT_EQ(vpn::getCfEnvVarName("endpoint"), "CF_VPN_ENDPOINT");
}

TEST(FrontEndNames, ShorthandHelpAppendsTheMarker) {
  ASSERT_FALSE(i18n::initWithLocale("en_US"));
  EXPECT_EQ(vpn::shortHandHelp("print the default flag values"), "print the default flag values (shorthand)");
  EXPECT_EQ(vpn::shortHandHelp(""), " (shorthand)");
}

// Sets CIRRANE_TRACE for one case and puts the previous value back afterwards.
class TraceDefault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("CIRRANE_TRACE")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) {
      setenv("CIRRANE_TRACE", saved_->c_str(), 1);
    } else {
      unsetenv("CIRRANE_TRACE");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(TraceDefault, UnsetIsFalse) {
  unsetenv("CIRRANE_TRACE");
  EXPECT_FALSE(vpn::GetDefaultDebugValue());
}

TEST_F(TraceDefault, ValuesOfTheVariable) {
  struct Row {
    const char* value;
    bool verbose;
  };
  const Row rows[] = {
      {"", false},
      {"True", true},
      {"true", true},
      {"TRUE", true},
      {"t", true},
      {"T", true},
      {"1", true},
      {"False", false},
      {"false", false},
      {"FALSE", false},
      {"f", false},
      {"F", false},
      {"0", false},
      {"yes", true},
      {"no", true},
      {"fAlSe", true},
      {" false", true},
      {"00", true},
      {"/tmp/trace.log", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string("CIRRANE_TRACE=\"") + r.value + "\"");
    setenv("CIRRANE_TRACE", r.value, 1);
    EXPECT_EQ(vpn::GetDefaultDebugValue(), r.verbose);
  }
}

}  // namespace
