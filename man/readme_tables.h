#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace manual {

using TableRows = std::vector<std::vector<std::string>>;

// The body rows of the first table below the Markdown heading line `heading` (such as
// "## Files") and before the next heading: each row a list of its cells, trimmed; the
// header row and the row of dashes under it are left out. A cell may hold "\|". Fails
// when the heading or its table is missing, so the page never loses a section quietly.
util::Result<TableRows> readmeTable(std::string_view markdown, std::string_view heading);

}  // namespace manual
