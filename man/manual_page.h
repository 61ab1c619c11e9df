#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace manual {

// What the page shows of one command: its row of the command table and the option
// listing that print-defaults writes for it.
struct CommandFacts {
  std::string name;
  std::string description;
  std::string usage;
  std::string optionListing;
};

struct PageSources {
  std::string pageTemplate;  // roff with the placeholders below, each on a line of its own
  std::string readme;        // Markdown with the tables "## Environment", "## Files", "## Exit status"
  std::string version;
  std::string date;
  std::vector<CommandFacts> commands;  // in the order of the command table
};

// The page: the template with @VERSION@ and @DATE@ filled in and the lines @COMMANDS@,
// @OPTIONS@, @ENVIRONMENT@, @FILES@ and @EXIT_STATUS@ replaced by their sections. Commands
// whose option listings are the same share one list of options.
util::Result<std::string> manualPage(const PageSources& sources);

}  // namespace manual
