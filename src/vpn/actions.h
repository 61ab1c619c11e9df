#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "terminal/presentation.h"
#include "terminal/ui.h"
#include "util/error.h"
#include "vpn/command_line.h"

namespace vpn {

struct ResourceKind;

// How an action opens. Show, create, update and delete begin alike, in this order: parse
// the command line (the action's own options in `flagSet`, the common ones added), take
// the NAME, refuse an empty NAME where the action needs one, print the progress line, and
// find the kind of the kind word. Nothing is sent before all of these passed.
struct Opening {
  const char* progress;             // with the NAME: "Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}..."
  const char* progressWithoutName;  // for an empty NAME; nullptr: `progress` then too
  const char* missingName;          // the error for an empty NAME; nullptr: an empty NAME is sent
  const char* unknownKind;          // the error for a kind word of no kind, naming it as {{.ResourceType}}
  bool takesListings;               // a listing word ("ikes") names its kind too, and comes without NAME
};

// The error of create, update and delete for a kind word of no kind.
inline constexpr const char* kNotRecognized =
    "{{.ResourceType}} is not recognized. Please check your input.\nValid types are connection, ike, ipsec or "
    "gateway.\n";

struct OpenedAction {
  const ResourceKind* kind = nullptr;
  bool listing = false;  // the kind word was a listing word
  std::string name;      // empty for a listing
};

// How the command line is parsed into `run.commandLine` (the command object's
// parseFlagset), with the error that the action reports.
using ParseOptions = std::function<util::Error(Invocation& run, FlagSetDescriptor& descriptor)>;

// The opening of one action of `run`, or the error that the action returns. The progress
// line goes through `ui`, coloured as `presentation` says. `secrets` are the holders of
// the action's options whose values the trace must hide.
util::Result<OpenedAction> openAction(terminal::UI& ui, const terminal::Presentation& presentation, Invocation& run,
                                      const Opening& opening, cli::FlagSet& flagSet, const ParseOptions& parse,
                                      std::vector<const std::string*> secrets = {});

}  // namespace vpn
