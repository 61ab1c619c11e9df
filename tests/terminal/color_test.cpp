#include "terminal/color.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_colors.h"
#include "util/environment.h"

namespace {

using testsupport::ScopedColors;

// An environment holding only CIRRANE_COLOR, or nothing when `value` is nullopt.
util::Environment colorSetting(const std::optional<std::string>& value) {
  util::Environment environment;
  if (value) environment.set("CIRRANE_COLOR", *value);
  return environment;
}

TEST(ColorsEnabledTest, DecisionTable) {
  struct Case {
    const char* name;
    std::optional<std::string> env;  // CIRRANE_COLOR
    const char* userAsked;
    bool terminal;
    bool os;
    bool want;
  };
  const Case cases[] = {
      {"terminal decides when nothing is asked", std::nullopt, "", true, true, true},
      {"no terminal", std::nullopt, "", false, true, false},
      {"platform without colour support", std::nullopt, "", true, false, false},
      {"CIRRANE_COLOR false beats the host", "false", "true", true, true, false},
      {"CIRRANE_COLOR true beats the host's false", "true", "false", false, false, true},
      {"CIRRANE_COLOR true without a terminal", "true", "", false, false, true},
      {"host false without CIRRANE_COLOR", std::nullopt, "false", true, true, false},
      {"host false with an empty CIRRANE_COLOR", "", "false", true, true, false},
      {"host true without a terminal", std::nullopt, "true", false, false, true},
      {"capital TRUE is neither true nor false", "TRUE", "", false, true, false},
      {"capital TRUE falls through to the terminal", "TRUE", "", true, true, true},
      {"capital FALSE does not switch colours off", "FALSE", "", true, true, true},
      {"other CIRRANE_COLOR value", "yes", "", false, true, false},
      {"unknown host value falls through", std::nullopt, "TRUE", true, true, true},
      {"unknown host value without a terminal", std::nullopt, "TRUE", false, true, false},
  };
  ScopedColors restore(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal::UserAskedForColors = c.userAsked;
    terminal::TerminalSupportsColors = c.terminal;
    terminal::OsSupportsColors = c.os;
    EXPECT_EQ(terminal::ColorsEnabled(colorSetting(c.env)), c.want);
  }
}

TEST(ColorizeTest, FunctionsAndTheirCodes) {
  using Fn = std::string (*)(std::string_view);
  struct Case {
    const char* name;
    Fn fn;
    int code;
  };
  const Case cases[] = {
      {"HeaderColor", terminal::HeaderColor, 38},
      {"CommandColor", terminal::CommandColor, 33},
      {"FailureColor", terminal::FailureColor, 31},
      {"SuccessColor", terminal::SuccessColor, 32},
      {"EntityNameColor", terminal::EntityNameColor, 36},
      {"PromptColor", terminal::PromptColor, 36},
      {"TableContentHeaderColor", terminal::TableContentHeaderColor, 36},
      {"WarningColor", terminal::WarningColor, 35},
  };
  {
    ScopedColors colors(true);
    EXPECT_EQ(terminal::FailureColor("FAILED"), "\x1b[1;31mFAILED\x1b[0m");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.fn("a 100% b"), "\x1b[1;" + std::to_string(c.code) + "ma 100% b\x1b[0m");
    }
    EXPECT_EQ(terminal::ColorizeBold("", 7), "\x1b[1;7m\x1b[0m");
  }
  {
    ScopedColors colors(false);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.fn("a 100% b"), "a 100% b");
    }
    EXPECT_EQ(terminal::SuccessColor("OK"), "OK");
  }
}

// Colouring follows the environment given at start-up; asking with another environment
// later only answers ColorsEnabled() and leaves the colouring as it was.
TEST(ColorizeTest, InitColorSupportFixesTheChoice) {
  ScopedColors colors(true);
  const util::Environment off = colorSetting("false");
  EXPECT_FALSE(terminal::ColorsEnabled(off));
  EXPECT_EQ(terminal::SuccessColor("OK"), "\x1b[1;32mOK\x1b[0m");
  terminal::InitColorSupport(off);
  EXPECT_EQ(terminal::SuccessColor("OK"), "OK");
}

TEST(DecolorizeTest, RemovesColourSequencesOnly) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain text", "plain 100% text", "plain 100% text"},
      {"bold colour and reset", "\x1b[1;36mname\x1b[0m", "name"},
      {"single code", "\x1b[32mok\x1b[0m", "ok"},
      {"erase to end of line", "a\x1b[Kb", "ab"},
      {"no code at all", "\x1b[m", ""},
      {"bar terminator", "\x1b[1|x", "x"},
      {"two-digit pair with K", "\x1b[12;34Kx", "x"},
      {"back to back", "\x1b[1m\x1b[0m", ""},
      {"several in text", "a\x1b[1;31mb\x1b[0mc\x1b[1;32md\x1b[0m", "abcd"},
      {"three digits are no colour", "x\x1b[123m", "x\x1b[123m"},
      {"three digits after the semicolon", "\x1b[1;234m", "\x1b[1;234m"},
      {"semicolon without second number", "\x1b[1;m", "\x1b[1;m"},
      {"other terminator", "\x1b[1H", "\x1b[1H"},
      {"title sequence", "\x1b]0;t\x07", "\x1b]0;t\x07"},
      {"lone escape at the end", "abc\x1b", "abc\x1b"},
      {"escape without bracket", "\x1bm", "\x1bm"},
      {"multi-byte text kept", "\x1b[1;36mZürich\x1b[0m 東京", "Zürich 東京"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal::Decolorize(c.in), c.want);
  }
}

TEST(DecolorizeTest, VisibleWidthCountsCodePointsOfTheVisibleText) {
  EXPECT_EQ(terminal::visibleWidth("gw1"), 3u);
  EXPECT_EQ(terminal::visibleWidth("Zürich"), 6u);
  EXPECT_EQ(terminal::visibleWidth("東京"), 2u);
  EXPECT_EQ(terminal::visibleWidth("\x1b[1;36mZürich\x1b[0m"), 6u);
  EXPECT_EQ(terminal::visibleWidth(""), 0u);
}

}  // namespace
