#pragma once

#include <string>
#include <vector>

#include "cli/flags.h"
#include "plugin/plugin_context.h"

namespace vpn {

// What an action asks the option parsing for.
struct FlagSetDescriptor {
  std::string name;  // the command name as received
  int numExpectedPositionalArgs = 0;
  cli::FlagSet* flagSet = nullptr;  // the action's own options; the common ones are added
  // Holders of the action's options whose values are secrets (pre-shared keys).
  std::vector<const std::string*> secrets = {};
};

// What the option parsing of one action learnt from the command line and the session.
struct CommandLine {
  std::vector<std::string> positional;  // exactly as many as the action expects
  std::string serviceEndpoint;          // the endpoint option's value
  bool serviceEndpointGiven = false;    // given on the command line, so requests go there
  bool verbose = false;                 // whether requests are traced
  plugin::Space space;                  // the session's current space
  std::vector<std::string> secrets;     // the secrets typed, hidden in every trace
};

// One run of a command: what Run was handed and what the run learns on the way. Run
// builds it and passes it down to the action, the option parsing and the exchange.
struct Invocation {
  plugin::PluginContext& context;  // the session and the host's settings
  std::string originalCmd;         // the command as received: "ike-create", "ikes"
  // The command reshaped: "vpn-" and the action ("vpn-create"; "vpn-show" for a command
  // without a dash), the kind word, then the user's arguments.
  std::vector<std::string> args;
  CommandLine commandLine = {};  // filled by the option parsing
};

}  // namespace vpn
