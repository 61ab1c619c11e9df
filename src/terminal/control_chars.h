#pragma once

#include <string>
#include <string_view>

namespace terminal {

// `text` with every control character that a terminal would act on written as a visible
// escape of its code point, "\x" and two lower-case hex digits: ESC, the other C0
// controls except line end and tab, DEL, and the C1 controls U+0080..U+009F in either
// form: as UTF-8 (C2 80..C2 9F) or as a single byte 80..9F outside any valid UTF-8
// sequence, which a terminal may take as the control itself; both are shown as
// "\x80".."\x9f". Every other byte, other invalid UTF-8 included, is kept as it is.
std::string visibleControls(std::string_view text);

}  // namespace terminal
