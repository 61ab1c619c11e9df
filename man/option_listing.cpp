/*
 * Splits an option listing into entries, one line at a time. A line either opens a new entry or
 * adds to the help of the last one, so order matters: help before the first option is an error. An
 * empty listing gives an empty list.
 */
#include "option_listing.h"

namespace manual {
namespace {

constexpr std::string_view kEntryStart = "  -";
constexpr std::string_view kHelpLine = "    \t";

}  // namespace

util::Result<std::vector<OptionEntry>> parseOptionListing(std::string_view listing) {
  std::vector<OptionEntry> entries;
  bool helpStarted = false;
  size_t lineNumber = 0;
  while (!listing.empty()) {
    ++lineNumber;
    size_t end = listing.find('\n');
    if (end == std::string_view::npos) return {{}, util::Error("the option listing does not end with a line end")};
    std::string_view line = listing.substr(0, end);
    listing.remove_prefix(end + 1);

    if (line.substr(0, kEntryStart.size()) == kEntryStart) {
      // A one-letter boolean has its help on the same line, after a tab.
      std::string_view rest = line.substr(2);
      // With "  -f\tText" the tab is at 2, giving flag "-f" and help "Text"; without a tab the
      // whole rest is the flag.
      size_t tab = rest.find('\t');
      OptionEntry entry{std::string(rest.substr(0, tab)), ""};
      helpStarted = tab != std::string_view::npos;
      if (helpStarted) entry.help = std::string(rest.substr(tab + 1));
      entries.push_back(std::move(entry));
    } else if (line.substr(0, kHelpLine.size()) == kHelpLine && !entries.empty()) {
      std::string& help = entries.back().help;
      // A flag is used, not help.empty(), so an empty first help line still keeps its line end.
      if (helpStarted) help += '\n';
      help += line.substr(kHelpLine.size());
      helpStarted = true;
    } else {
      return {{},
              util::Error("line " + std::to_string(lineNumber) +
                          " of the option listing is neither an option nor "
                          "its help: " +
                          std::string(line))};
    }
  }
  return {std::move(entries), {}};
}

}  // namespace manual
