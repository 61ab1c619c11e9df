#pragma once

#include <string>
#include <string_view>

namespace terminal {

// Whether text that came from the service has its control characters made visible before
// it reaches standard output: true when standard output is a terminal. Set once at
// start-up from the same fact as TerminalSupportsColors; the colour settings never change
// it, so CIRRANE_COLOR cannot let a service's escape sequences through to a screen.
extern bool EscapeServiceText;

// `text` with every control character that a terminal would act on written as a visible
// escape of its code point, "\x" and two lower-case hex digits: ESC, the other C0
// controls except line end and tab, DEL, and the C1 controls U+0080..U+009F in either
// form: as UTF-8 (C2 80..C2 9F) or as a single byte 80..9F outside any valid UTF-8
// sequence, which a terminal may take as the control itself; both are shown as
// "\x80".."\x9f". Every other byte, other invalid UTF-8 included, is kept as it is.
std::string visibleControls(std::string_view text);

// Text that came from the service (a message, a listed or shown value), as it may be
// written to standard output: with EscapeServiceText, its control characters made
// visible; otherwise returned as it is, without a copy, so a pipe or a file receives
// every byte the service sent.
std::string serviceText(std::string text);

}  // namespace terminal
