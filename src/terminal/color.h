#pragma once

#include <string>
#include <string_view>

#include "util/environment.h"

namespace terminal {

using Color = unsigned;

// What the colour decision reads besides CIRRANE_COLOR. Start-up fills it once and hands
// it to whoever decides.
struct ColorSupport {
  // Whether standard output is a terminal.
  bool TerminalSupportsColors = false;
  // Whether the platform's console understands colour sequences.
  bool OsSupportsColors = false;
  // A host override, "true" or "false"; empty when unset.
  std::string UserAskedForColors;

  // Decided afresh at each call from CIRRANE_COLOR of `environment`, the override and the
  // terminal.
  bool ColorsEnabled(const util::Environment& environment) const;
};

// Removes colour sequences (ESC "[" with up to two numbers, then "m", "|" or "K").
std::string Decolorize(std::string_view text);
// Code points left after removing colour sequences.
size_t visibleWidth(std::string_view text);

}  // namespace terminal
