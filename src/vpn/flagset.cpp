/*
 * Prepares the option texts and trace logger shared by the actions, and parses an action's command
 * line. initFrontEnd fills one static record, which the small accessors read later. parseFlagset
 * then adds the shared options to the flag set an action has already filled, cuts the positional
 * arguments off args, parses the rest and stores endpoint, verbosity and space in the MultiCmd.
 * doRequest depends on those members, so parsing has to come before a request. Run must have set
 * args, originalCmd and the session before that.
 */
#include <set>

#include "i18n/catalogue.h"
#include "net/url.h"
#include "terminal/color.h"
#include "terminal/output.h"
#include "vpn/cf_runner.h"
#include "vpn/commands.h"
#include "vpn/multi_cmd.h"

namespace vpn {
namespace {

// Until initFrontEnd runs, the texts are empty, verbose is off and the logger is null.
struct FrontEndTexts {
  std::string printDefaultsHelp;
  std::string verboseHelp;
  bool verboseDefault = false;
  std::shared_ptr<trace::Printer> traceLogger;
  std::string endpointHelp;
};

// A function-local static is built on the first call, so the record is usable whatever order other
// static objects are initialised in.
FrontEndTexts& texts() {
  static FrontEndTexts t;
  return t;
}

// Options whose value may be empty; every option of the actions is among them.
const std::set<std::string>& flagCanBeEmpty() {
  static const std::set<std::string> names = {"auth_algorithm",
                                              "auth",
                                              "description",
                                              "d",
                                              "label",
                                              "l",
                                              "wait",
                                              "w",
                                              "encryption",
                                              "e",
                                              "lifetime-units",
                                              "lu",
                                              "lifetime-value",
                                              "lv",
                                              "pfs",
                                              "p",
                                              "admin_state",
                                              "as",
                                              "iken",
                                              "ike",
                                              "initiator",
                                              "i",
                                              "ipsecn",
                                              "ipsec",
                                              "mtu",
                                              "m",
                                              "peer_address",
                                              "pa",
                                              "k",
                                              "type",
                                              "t",
                                              "dpd-action",
                                              "dpdact",
                                              "subnets",
                                              "cs",
                                              "dpd-interval",
                                              "dpdint",
                                              "dpd-timeout",
                                              "dpdtout",
                                              "name",
                                              "n",
                                              "gateway",
                                              "g",
                                              "connection_id",
                                              "connid",
                                              "customer_ip",
                                              "cip",
                                              "space",
                                              "s",
                                              "status",
                                              "st",
                                              "peer_id"};
  return names;
}

}  // namespace

// Texts are translated and coloured here and then kept, so a later change of language or colour
// setting does not reach them.
void initFrontEnd(const util::Environment& environment) {
  const std::string trace = traceSetting(environment);
  FrontEndTexts& t = texts();
  t.printDefaultsHelp = i18n::T("print the default flag values and exit without executing the command");
  t.verboseHelp = i18n::T(
      "Show REST communication with service as it is performed. Defaults to value of '{{.TraceEnvVar}}' environment "
      "variable.",
      {{"TraceEnvVar", terminal::CommandColor("CIRRANE_TRACE")}});
  t.verboseDefault = defaultDebugValue(trace);
  // The logger is made from the raw setting even when the verbose default is false, because the
  // verbose option can still turn tracing on; tracePrinter checks debugFlag before it looks at
  // this logger.
  t.traceLogger = trace::NewLogger(trace);
  t.endpointHelp = i18n::T("Override ${{.EnvVar}} with scheme://hostname:port of the {{.RootCmd}} service.",
                           {{"EnvVar", getCfEnvVarName("ENDPOINT")}, {"RootCmd", "vpn"}});
}

const std::string& printDefaultsHelp() { return texts().printDefaultsHelp; }
const std::string& verboseHelp() { return texts().verboseHelp; }
const std::string& endpointHelp() { return texts().endpointHelp; }
bool verboseDefault() { return texts().verboseDefault; }
// Returns the stored pointer by reference, so a caller can replace the logger for the whole
// process. A null one is first swapped for a NullLogger, which spares callers from meeting null
// before initFrontEnd has run.
std::shared_ptr<trace::Printer>& traceLogger() {
  auto& logger = texts().traceLogger;
  if (!logger) logger = std::make_shared<trace::NullLogger>();
  return logger;
}

std::string shortHandHelp(const std::string& helpText) { return helpText + i18n::T(" (shorthand)"); }

// An empty setting means off, a boolean word means what it says, and other text turns tracing on:
// "false" gives false, "trace.log" gives true.
bool defaultDebugValue(const std::string& traceSetting) {
  if (traceSetting.empty()) return false;
  bool value = true;
  if (cli::parseBool(traceSetting, value)) return value;
  return true;  // a file path, or any other non-boolean text
}

bool GetDefaultDebugValue() { return defaultDebugValue(traceSetting(util::startEnvironment())); }

// Compares with the command as typed, not with the rewritten args[0], so the names in the metadata
// must be the full ones. The metadata is rebuilt on each call, translations included.
util::Result<std::string> MultiCmd::getUsageForTrimmedCommand() {
  plugin::PluginMetadata metadata = GetMetadata();
  for (const auto& c : metadata.Commands) {
    if (c.Name == originalCmd) return {c.Usage, {}};
  }
  return {{},
          util::Error(
              i18n::T("Could not find usage for command '{{.Cmd}}'.", {{"Cmd", terminal::CommandColor(originalCmd)}}))};
}

void MultiCmd::checkArguments(cli::FlagSet& flagSet) {
  for (const auto& option : flagSet.VisitAll()) {
    // Both "" and "-1" count as no value. For example, `mtu` at "-1" passes because it is in the
    // set, whereas an empty `service-endpoint` ends the run with its usage text.
    if ((option.value.empty() || option.value == "-1") && flagCanBeEmpty().count(option.name) == 0) {
      std::string message = i18n::T("Missing value for argument '{{.Cmd}}': {{.Usage}}",
                                    {{"Cmd", terminal::CommandColor(option.name)}, {"Usage", option.usage}});
      terminal::StdUI().Failed("%s", {message});
    }
  }
}

// Returns the n positional arguments, which must stand before the options. The action's own
// options have to be defined in the flag set already, since Parse runs here.
util::Result<std::vector<std::string>> MultiCmd::parseFlagset(FlagSetDescriptor& descriptor) {
  const int n = descriptor.numExpectedPositionalArgs;
  cli::FlagSet& flagSet = *descriptor.flagSet;

  accessToken = cli->AccessToken();
  // Both spellings write debugFlag, which tracePrinter reads, and so they are given the same
  // default.
  flagSet.BoolVar(&debugFlag, "verbose", verboseDefault(), verboseHelp());
  flagSet.BoolVar(&debugFlag, "v", verboseDefault(), shortHandHelp(verboseHelp()));

  // This runs before Parse, so a default endpoint that cannot be worked out stops the command even
  // when the user gives `service-endpoint`.
  auto endpoint = getCalculatedCFServiceEndpoint();
  if (endpoint.err) {
    terminal::StdUI().Failed("%s",
                             {i18n::T("Error on getting service endpoint: {{.Err}}", {{"Err", endpoint.err.text()}})});
  }
  bool printDefaults = false;
  // The default is only shown (a run that does not give the option finds the endpoint
  // again), and a password in its user part is not shown.
  flagSet.StringVar(&serviceEndpoint, "service-endpoint", net::hideUserPassword(endpoint.value, kHiddenValue),
                    endpointHelp());
  flagSet.BoolVar(&printDefaults, "print-defaults", false, printDefaultsHelp());
  flagSet.BoolVar(&printDefaults, "pd", false, shortHandHelp(printDefaultsHelp()));

  // Fetched ahead of the checks because the error messages below quote it.
  auto usage = getUsageForTrimmedCommand();
  if (usage.err) {
    return {{},
            util::Error(i18n::T("Error occurred on parsing command line. Could not find usage for command '{{.Cmd}}': "
                                "{{.Err}}\n",
                                {{"Cmd", originalCmd}, {"Err", usage.err.text()}}))};
  }
  // The 2 stands for the action and resource words. With n = 1, {"vpn-delete", "gateway", "id1"}
  // has size 3 and passes, the options are empty and {"id1"} is returned; without "id1" the size
  // is 2 and the usage is shown.
  if (args.size() < static_cast<size_t>(n) + 2) {
    return {{},
            util::Error(i18n::T(
                "Error occurred on parsing command line. {{.Num}} argument(s) were expected.\n\nUsage:\n\n{{.Usage}}",
                {{"Num", std::to_string(n)}, {"Usage", usage.value}}))};
  }
  std::vector<std::string> options(args.begin() + n + 2, args.end());
  if (util::Error err = flagSet.Parse(options)) {
    return {{},
            util::Error(i18n::T("Error occurred on parsing command line: {{.Err}}\n\nUSAGE:\n{{.Usage}}",
                                {{"Err", err.text()}, {"Usage", usage.value}}))};
  }
  // The expected positional arguments were cut off before parsing, so whatever is left over here
  // is surplus.
  if (!flagSet.Args().empty()) {
    return {{},
            util::Error(i18n::T(
                "Error occurred on parsing command line. Positional argument(s) were unexpected.\n\nUSAGE:\n{{.Usage}}",
                {{"Usage", usage.value}}))};
  }
  // Reached only after the count and syntax checks, so the positional arguments are needed even
  // for this option. std::exit bypasses the end of Run, hence the flush here.
  if (printDefaults) {
    flagSet.SetOutput(&terminal::stdoutStream());
    flagSet.PrintDefaults();
    terminal::flushStdout();
    std::exit(0);
  }
  // serviceEndpoint may hold the default with its password masked, which is no usable address.
  // serviceBaseUrl therefore takes that text only when this flag says the user gave it.
  serviceEndpointGiven = flagSet.wasSet("service-endpoint");
  checkArguments(flagSet);
  // doRequest sends this Guid in the X-Auth-Project-Id header.
  plugin::Space space = cli->CurrentSpace();
  spaceGuid = space.Guid;
  spaceName = space.Name;
  return {std::vector<std::string>(args.begin() + 2, args.begin() + 2 + n), {}};
}

}  // namespace vpn
