// The option grammar over arbitrary argument lists. The input is split at NUL bytes into
// arguments and parsed by an option set shaped like an action's: text options, booleans,
// and long names that share their value with a shorthand.
#include <string>
#include <vector>

#include "cli/flags.h"
#include "fuzz_input.h"
#include "terminal/output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = fuzzing::splitAtNul(fuzzing::asText(data, size));

  terminal::StringOutput quiet;
  cli::FlagSet flags("ike-create", quiet);
  std::string name, description, endpoint, lifetime;
  bool verbose = false, printDefaults = false;
  flags.StringVar(&name, "name", "", "name of the policy");
  flags.StringVar(&name, "n", "", "name of the policy (shorthand)");
  flags.StringVar(&description, "description", "", "description");
  flags.StringVar(&description, "d", "", "description (shorthand)");
  flags.StringVar(&lifetime, "lifetime-value", "3600", "lifetime");
  flags.StringVar(&endpoint, "service-endpoint", "https://vpn-api.example.test:443", "endpoint");
  flags.BoolVar(&verbose, "verbose", false, "trace the exchange");
  flags.BoolVar(&verbose, "v", false, "trace the exchange (shorthand)");
  flags.BoolVar(&printDefaults, "print-defaults", false, "print the defaults");
  flags.BoolVar(&printDefaults, "pd", false, "print the defaults (shorthand)");

  util::Error err = flags.Parse(args);
  const std::vector<std::string>& rest = flags.Args();
  fuzzing::check(rest.size() <= args.size(), "more left over than given");
  if (!err) {
    // What is left over is always the tail of the arguments.
    for (size_t k = 0; k < rest.size(); ++k) {
      fuzzing::check(rest[k] == args[args.size() - rest.size() + k], "left-over arguments are not the tail");
    }
    // Parsing stops at the first argument that cannot be an option, or after "--".
    if (!rest.empty()) {
      const std::string& first = rest.front();
      bool nonOption = first.size() < 2 || first[0] != '-';
      bool afterEnd = rest.size() < args.size() && args[args.size() - rest.size() - 1] == "--";
      fuzzing::check(nonOption || afterEnd, "parsing stopped before an option", first);
    }
  }
  flags.VisitAll();
  flags.PrintDefaults();
  flags.wasSet("name");
  flags.wasSet("n");
  return 0;
}
