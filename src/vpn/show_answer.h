#pragma once

#include <string>

#include "terminal/ui.h"
#include "util/error.h"
#include "vpn/result_handlers.h"

namespace vpn {

// Decodes a successful answer and shows it through `ui`: with `listFlag` 1 a listing as a
// table of its rows, with 0 one resource as a table of titles and values, or "No resources
// were found." when there is nothing to show. The error is the one the action reports: an
// answer that is no JSON, not an object, or of a shape the handler cannot show.
util::Error showAnswer(terminal::UI& ui, const ResultHandler& handler, int listFlag, std::string body);
// The same checks for an answer that is not shown (a deletion's): it must be a JSON object.
util::Error checkAnswer(std::string_view body);

}  // namespace vpn
