/*
 * Checks small functions of the front end with plain values: how a command word loses its prefix,
 * how an environment variable gets its name, how help text gets the shorthand marker, and how the
 * text of CIRRANE_TRACE becomes the verbose default. Each test stands alone, and only the marker
 * test needs the catalogue loaded first.
 */
#include "vpn/front_end.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/catalogue.h"
#include "util/environment.h"
#include "vpn/endpoint.h"

namespace {

// Each "vpn-" is cut out wherever it stands, so "vpn-vpn-create" loses two and "myvpn-x" becomes
// "myx", while a bare "vpn" has no dash and stays.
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

// The verbose default, from the CIRRANE_TRACE of the environment the run was given.
TEST(TraceDefault, UnsetIsFalse) { EXPECT_FALSE(vpn::GetDefaultDebugValue(util::Environment())); }

// Only the empty text and the six listed spellings of false give false. Anything else counts as
// true, even "no", "00" or " false" with its leading blank.
TEST(TraceDefault, ValuesOfTheVariable) {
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
    util::Environment environment;
    environment.set("CIRRANE_TRACE", r.value);
    EXPECT_EQ(vpn::GetDefaultDebugValue(environment), r.verbose);
  }
}

}  // namespace
