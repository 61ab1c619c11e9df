#pragma once

#include <string>

#include "terminal/ui.h"
#include "util/error.h"
#include "vpn/listing_rows.h"
#include "vpn/result_handlers.h"

namespace vpn {

// Shows a successful answer through `ui`, or "No resources were found." when there is
// nothing to show. The error is the one the action reports: an answer that is no JSON, not
// an object, or of a shape the handler cannot show.
//
// A listing, read into its rows as it arrived (or fed whole), as a table of its rows.
util::Error showListing(terminal::UI& ui, const ResultHandler& handler, ListingAnswer& listing);
// One resource as a table of titles and values.
util::Error showResource(terminal::UI& ui, const ResultHandler& handler, std::string body);
// The same checks for an answer that is not shown (a deletion's): it must be a JSON object.
util::Error checkAnswer(std::string_view body);

}  // namespace vpn
