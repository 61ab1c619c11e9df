/*
 * Checks how the program decides on colours and what the decision does to text. A ColorSupport and
 * an environment go into ColorsEnabled() or InitColorSupport(); the latter returns a Presentation
 * whose colour functions either wrap text in escape sequences or leave it alone. The last tests
 * cover the way back: Decolorize() strips such sequences and visibleWidth() measures what remains.
 * Most tests loop over a table of named cases, and the name is traced so that a failure tells
 * which row broke.
 */
#include "terminal/color.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terminal/presentation.h"
#include "util/environment.h"

namespace {

// An environment holding only CIRRANE_COLOR, or nothing when `value` is nullopt.
util::Environment colorSetting(const std::optional<std::string>& value) {
  util::Environment environment;
  // An empty string is still set, so "set but empty" stays apart from "not set".
  if (value) environment.set("CIRRANE_COLOR", *value);
  return environment;
}

// The rows pin down an order of precedence. CIRRANE_COLOR decides first, but only as exactly
// "true" or "false"; then the host's wish in userAsked, read just as strictly; then colours need
// both a terminal and platform support. For example, env "TRUE" with no host wish on a supporting
// terminal gives true, but only because the terminal allows it: without the terminal the same
// value gives false.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const terminal::ColorSupport support{
        .TerminalSupportsColors = c.terminal, .OsSupportsColors = c.os, .UserAskedForColors = c.userAsked};
    EXPECT_EQ(support.ColorsEnabled(colorSetting(c.env)), c.want);
  }
}

// The presentation of a run: colours as ColorsEnabled decides, and service text escaped
// exactly when standard output is a terminal, whatever the colour settings say.
TEST(InitColorSupportTest, EscapingFollowsTheTerminalAlone) {
  // The second and fourth rows matter most, because there the two results differ: a terminal with
  // colours off must still escape, and a pipe with colours forced on must still get raw text.
  struct Case {
    const char* name;
    bool terminal;
    std::optional<std::string> env;
    bool colors;
  };
  const Case cases[] = {
      {"terminal", true, std::nullopt, true},
      {"terminal, colours switched off", true, "false", false},
      {"pipe", false, std::nullopt, false},
      {"pipe, colours forced on", false, "true", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The platform always supports colours and the host asks for nothing, so only the terminal and
    // CIRRANE_COLOR vary.
    const terminal::ColorSupport support{
        .TerminalSupportsColors = c.terminal, .OsSupportsColors = true, .UserAskedForColors = {}};
    terminal::Presentation presentation = terminal::InitColorSupport(support, colorSetting(c.env));
    EXPECT_EQ(presentation.colors, c.colors);
    EXPECT_EQ(presentation.escapeServiceText, c.terminal);
  }
}

TEST(ColorizeTest, FunctionsAndTheirCodes) {
  using Fn = std::string (terminal::Presentation::*)(std::string_view) const;
  struct Case {
    const char* name;
    Fn fn;
    int code;
  };
  const Case cases[] = {
      {"HeaderColor", &terminal::Presentation::HeaderColor, 38},
      {"CommandColor", &terminal::Presentation::CommandColor, 33},
      {"FailureColor", &terminal::Presentation::FailureColor, 31},
      {"SuccessColor", &terminal::Presentation::SuccessColor, 32},
      {"EntityNameColor", &terminal::Presentation::EntityNameColor, 36},
      {"PromptColor", &terminal::Presentation::PromptColor, 36},
      {"TableContentHeaderColor", &terminal::Presentation::TableContentHeaderColor, 36},
      {"WarningColor", &terminal::Presentation::WarningColor, 35},
  };
  const terminal::Presentation colored{.colors = true};
  // One result is spelled out in full, so the format does not rest only on the string assembled in
  // the loop below.
  EXPECT_EQ(colored.FailureColor("FAILED"), "\x1b[1;31mFAILED\x1b[0m");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The percent sign must come through untouched, which would break if the text were ever used
    // as a format string. Code 33 gives ESC[1;33m, the text, then ESC[0m.
    EXPECT_EQ((colored.*c.fn)("a 100% b"), "\x1b[1;" + std::to_string(c.code) + "ma 100% b\x1b[0m");
  }
  // Empty text still gets both the opening and the reset sequence.
  EXPECT_EQ(colored.ColorizeBold("", 7), "\x1b[1;7m\x1b[0m");
  // The pair holds what goes before and after a text; its code, 36, must match
  // TableContentHeaderColor.
  EXPECT_EQ(colored.TableContentHeaderColorAround(), std::make_pair(std::string("\x1b[1;36m"), std::string("\x1b[0m")));

  // A default Presentation has colours off, so the same functions must return their input
  // unchanged.
  const terminal::Presentation plain;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((plain.*c.fn)("a 100% b"), "a 100% b");
  }
  EXPECT_EQ(plain.SuccessColor("OK"), "OK");
  EXPECT_EQ(plain.TableContentHeaderColorAround(), std::make_pair(std::string(), std::string()));
}

// Colouring follows the environment given at start-up; asking with another environment
// later only answers ColorsEnabled() and leaves the presentation made as it was.
TEST(ColorizeTest, InitColorSupportFixesTheChoice) {
  // The defaults of this object do not matter here, since CIRRANE_COLOR overrides them in both
  // calls.
  const terminal::ColorSupport support;
  const terminal::Presentation presentation = terminal::InitColorSupport(support, colorSetting("true"));
  const util::Environment off = colorSetting("false");
  EXPECT_FALSE(support.ColorsEnabled(off));
  EXPECT_EQ(presentation.SuccessColor("OK"), "\x1b[1;32mOK\x1b[0m");
}

TEST(DecolorizeTest, RemovesColourSequencesOnly) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // What goes is ESC[, then nothing, one number or two joined by a semicolon, each of one or two
  // digits, then m, K or a bar. Anything else stays whole: "ESC[1;234m" is not cut down to a
  // shorter match, and cursor or title sequences survive.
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

// The width is neither bytes nor terminal columns: "Zürich" has 7 bytes but counts 6, and "東京" has
// 6 bytes but counts 2, although terminals usually draw each of its characters two columns wide.
TEST(DecolorizeTest, VisibleWidthCountsCodePointsOfTheVisibleText) {
  EXPECT_EQ(terminal::visibleWidth("gw1"), 3u);
  EXPECT_EQ(terminal::visibleWidth("Zürich"), 6u);
  EXPECT_EQ(terminal::visibleWidth("東京"), 2u);
  EXPECT_EQ(terminal::visibleWidth("\x1b[1;36mZürich\x1b[0m"), 6u);
  EXPECT_EQ(terminal::visibleWidth(""), 0u);
}

}  // namespace
