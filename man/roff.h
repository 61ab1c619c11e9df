#pragma once

#include <string>
#include <string_view>

namespace manual {

// Text for a line of a roff page, shown as it is written: backslashes, dashes, quotes
// and accents become the escapes that render as the plain ASCII character (so options
// copied from the page work in a shell), a dot or apostrophe at the start of a line
// cannot start a request, and characters beyond ASCII are written by code point.
std::string roffText(std::string_view text);

// The same for one cell of a Markdown table: `code` spans are set in bold, "\|" is a
// vertical bar; everything else is taken as text.
std::string roffFromMarkdown(std::string_view text);

}  // namespace manual
