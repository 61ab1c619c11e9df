#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace manual {

// One option as the plug-in's option listing shows it: "-name" (with " string" for a
// text option) and its help, the default included, line ends kept.
struct OptionEntry {
  std::string flag;
  std::string help;
};

// Reads the listing that print-defaults writes. Fails on any line that fits neither the
// start of an entry nor the continuation of a help text, so a change of the listing's
// form stops the build instead of leaving options out of the page.
util::Result<std::vector<OptionEntry>> parseOptionListing(std::string_view listing);

}  // namespace manual
