/*
 * Turns the command line into an EmulatorOptions value or into the first error found. parseOptions
 * walks the arguments once, pairs each option with its value, and passes the pair to applyOption,
 * which checks and stores it; the fault options go on to parseFaultRule. Which options exist is
 * spelled out in the help text, in takesValue and in applyOption, so these three have to change
 * together. The check that spans two options comes after the loop, which lets them be given in
 * either order.
 */
#include "emulator_options.h"

#include <charconv>

namespace emulator {

const char* const usageText =
    "Usage: cirrane-vpn-emulator [OPTION]...\n"
    "Serves the VPN service's JSON interface below /v3/vpns on 127.0.0.1, for demos and tests.\n"
    "The first line on standard output is the port; each request is logged on standard error.\n"
    "\n"
    "  --port N                  port to listen on; 0 (the default) picks a free one\n"
    "  --token TOKEN             accept TOKEN in X-Auth-Token (may be repeated)\n"
    "  --token-file FILE         accept every token in FILE, one a line\n"
    "                            (without --token and --token-file any token is accepted)\n"
    "  --state FILE              keep the resources in FILE: loaded at start, saved on each change\n"
    "                            (missing folders are made, mode 0700, with the first change)\n"
    "  --tls-cert FILE           serve HTTPS with this PEM certificate...\n"
    "  --tls-key FILE            ...and this PEM private key\n"
    "  --seed N                  the same ids on every run\n"
    "  --answer 'SEL=STATUS[:BODY]'\n"
    "                            answer matching requests with STATUS and BODY as they are\n"
    "  --redirect 'SEL=STATUS:TARGET'\n"
    "                            redirect matching requests (301, 302, 303, 307, 308); a TARGET\n"
    "                            '/path' stays on this server, a URL without a path keeps the\n"
    "                            request's path and query\n"
    "  --hold 'SEL=MILLISECONDS' wait before answering matching requests\n"
    "  -h, --help                show this text\n"
    "\n"
    "SEL is '[METHOD ]PATH'; PATH is compared without the query and may end in '*'.\n";

namespace {

// from_chars stops at the first character that is no digit, so the comparison with the end of the
// text is what refuses "80x". A sign, a leading blank, an empty text and a number beyond 64 bits
// give nothing as well.
std::optional<std::uint64_t> unsignedNumber(const std::string& text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one option with its value; returns what is wrong.
util::Error applyOption(const std::string& option, const std::string& value, EmulatorOptions& options) {
  if (option == "--port") {
    auto port = unsignedNumber(value);
    // Checked on the 64-bit value before the cast, so 65536 is refused rather than stored.
    if (!port || *port > 65535) return util::Error("--port takes a number from 0 to 65535");
    options.port = static_cast<int>(*port);
  } else if (option == "--token") {
    // Tokens and fault rules add up when repeated; for the other options the last value wins.
    options.tokens.push_back(value);
  } else if (option == "--token-file") {
    options.tokenFile = value;
  } else if (option == "--state") {
    options.stateFile = value;
  } else if (option == "--tls-cert") {
    options.tlsCert = value;
  } else if (option == "--tls-key") {
    options.tlsKey = value;
  } else if (option == "--seed") {
    // An empty seed also means that none was given, so a bad number has to be reported here or it
    // would pass for a missing option.
    options.seed = unsignedNumber(value);
    if (!options.seed) return util::Error("--seed takes a whole number");
  } else {
    // Whatever is left is taken for a fault option, with Hold as the last resort. This relies on
    // takesValue: a name added there without a branch above would be parsed as a hold rule.
    FaultAction action = option == "--answer"     ? FaultAction::Answer
                         : option == "--redirect" ? FaultAction::Redirect
                                                  : FaultAction::Hold;
    auto parsed = parseFaultRule(action, value);
    if (parsed.err) return util::Error(option + ": " + parsed.err.text());
    options.faults.push_back(std::move(parsed.value));
  }
  return {};
}

bool takesValue(const std::string& option) {
  for (const char* known : {"--port", "--token", "--token-file", "--state", "--tls-cert", "--tls-key", "--seed",
                            "--answer", "--redirect", "--hold"}) {
    if (option == known) return true;
  }
  return false;
}

}  // namespace

util::Result<EmulatorOptions> parseOptions(const std::vector<std::string>& arguments) {
  EmulatorOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    // Parsing goes on after a help option, so a wrong argument further on still yields an error.
    if (option == "-h" || option == "--help") {
      options.help = true;
      continue;
    }
    std::optional<std::string> value;
    if (auto equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
    }
    if (!takesValue(option)) return {{}, util::Error("unknown option '" + option + "'")};
    // Tests for a missing value, not an empty one: "--token=" passes an empty text on and leaves
    // the next argument alone.
    if (!value) {
      if (i + 1 == arguments.size()) return {{}, util::Error(option + " needs a value")};
      // The next argument is taken as it stands, even if it begins with "--"; the increment keeps
      // the loop from reading it again as an option.
      value = arguments[++i];
    }
    if (util::Error problem = applyOption(option, *value, options)) return {{}, problem};
  }
  if (options.tlsCert.has_value() != options.tlsKey.has_value()) {
    return {{}, util::Error("--tls-cert and --tls-key go together")};
  }
  return {std::move(options), {}};
}

}  // namespace emulator
