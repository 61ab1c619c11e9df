/*
 * Checks that control characters in text from a service are made visible before they reach a
 * terminal. visibleControls() is tested byte by byte, then Presentation::serviceText(), which
 * applies it only when escapeServiceText is set. Text that needs no change must come back in the
 * same storage.
 */
#include "terminal/control_chars.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/presentation.h"

namespace {

TEST(VisibleControls, EscapesWhatATerminalWouldActOnAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: "\x9b31m"
  // would read 9b31 as one number. A C1 character in UTF-8, c2 9b, becomes a single \x9b, but the
  // same byte inside a valid letter, as in e2 82 ac, is kept. After a cut-off lead byte it stands
  // alone and is escaped, while the lead byte stays.
  const Case cases[] = {
      {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"clear screen", "\x1b[2J", "\\x1b[2J"},
      {"clipboard write", "\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
      {"carriage return", "ok\rFAILED", "ok\\x0dFAILED"},
      {"bell, backspace, form feed, vertical tab", "\a\b\f\v", "\\x07\\x08\\x0c\\x0b"},
      {"NUL and unit separator", std::string("a\0b\x1f", 4), "a\\x00b\\x1f"},
      {"DEL", "x\x7fy", "x\\x7fy"},
      {"C1 CSI as UTF-8",
       "\xc2\x9b"
       "31m",
       "\\x9b31m"},
      {"C1 edges", "\xc2\x80|\xc2\x9f", "\\x80|\\x9f"},
      {"tab and line end kept", "a\tb\nc", "a\tb\nc"},
      {"UTF-8 letters kept", "Zürich – 東京 ✓", "Zürich – 東京 ✓"},
      {"no-break space after C1 range kept", "\xc2\xa0", "\xc2\xa0"},
      {"lone C1 byte",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"lone C1 edges", "\x80|\x9f", "\\x80|\\x9f"},
      {"C1 byte after a cut-off lead byte",
       "\xe2\x9b"
       "2J",
       "\xe2\\x9b2J"},
      {"C1 byte after a full sequence", "\xc3\xa9\x9b", "\xc3\xa9\\x9b"},
      {"continuation bytes 80..9F inside letters kept", "\xe2\x82\xac \xe6\x9d\xb1 \xf0\x9f\x98\x80",
       "\xe2\x82\xac \xe6\x9d\xb1 \xf0\x9f\x98\x80"},
      {"overlong form of a C1 lead is no letter", "\xc1\x9b", "\xc1\\x9b"},
      {"other invalid bytes kept", "\xa0\xff\xfe", "\xa0\xff\xfe"},
      {"cut-off sequence kept", "end\xc2", "end\xc2"},
      {"backslash kept", "\\x1b", "\\x1b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminal::visibleControls(c.text), c.shown);
  }
}

TEST(ServiceText, EscapesOnlyWhenStandardOutputIsATerminal) {
  const std::string raw = "name\x1b[2J\xc2\x9b";
  const terminal::Presentation terminalOut{.escapeServiceText = true};
  EXPECT_EQ(terminalOut.serviceText(raw), "name\\x1b[2J\\x9b");
  EXPECT_EQ(terminalOut.serviceText("plain"), "plain");
  // Colours are on here to show that they do not bring escaping with them.
  const terminal::Presentation pipeOut{.colors = true, .escapeServiceText = false};
  EXPECT_EQ(pipeOut.serviceText(raw), raw) << "a pipe or a file gets every byte, coloured or not";
}

TEST(ServiceText, TextThatStaysAsItIsIsNotCopied) {
  struct Case {
    const char* name;
    bool onTerminal;
    std::string tail;
  };
  const Case cases[] = {{"control off a terminal", false, "\x1b"}, {"no control on a terminal", true, "\t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const terminal::Presentation presentation{.escapeServiceText = c.onTerminal};
    // A megabyte is far beyond any small-string buffer, so the text lives on the heap and a move
    // keeps its address. A short string could change address even when moved.
    std::string big(1 << 20, 'x');
    big += c.tail;
    // Taken after the append, which may reallocate.
    const char* storage = big.data();
    std::string back = presentation.serviceText(std::move(big));
    EXPECT_EQ(back.data(), storage);
  }
}

}  // namespace
