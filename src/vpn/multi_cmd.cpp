#include "vpn/multi_cmd.h"

#include <functional>
#include <map>

#include "i18n/catalogue.h"
#include "net/url.h"
#include "terminal/color.h"
#include "terminal/output.h"
#include "vpn/actions.h"
#include "vpn/commands.h"
#include "vpn/endpoint.h"
#include "vpn/listing_rows.h"
#include "vpn/request_trace.h"
#include "vpn/resource_kinds.h"
#include "vpn/resource_options.h"
#include "vpn/result_handlers.h"
#include "vpn/service_client.h"
#include "vpn/show_answer.h"

namespace vpn {

MultiCmd::MultiCmd(Outside outside)
    : ui(outside.ui),
      environment_(outside.environment),
      tokenSource_(outside.tokenSource),
      transport_(outside.transport),
      localHostConfigPath_(std::move(outside.localHostConfigPath)) {}

plugin::PluginMetadata MultiCmd::GetMetadata() {
  if (!metadata_) metadata_ = buildMetadata();
  return *metadata_;
}

// ---- The run -------------------------------------------------------------------------

int MultiCmd::Run(plugin::PluginContext& context, const std::vector<std::string>& arguments) {
  int status = 0;
  bool ended = false;  // by a failure or by print-defaults, before the action returned
  try {
    cli = &context;
    if (arguments.empty()) {
      throw util::CommandAbort("No command given. Use 'cirrane vpn help' to see the commands.");
    }
    originalCmd = arguments[0];
    size_t dash = originalCmd.find('-');
    args.clear();
    if (dash == std::string::npos) {
      args.push_back("vpn-show");
      args.push_back(originalCmd);
    } else {
      args.push_back("vpn-" + originalCmd.substr(dash + 1));
      args.push_back(originalCmd.substr(0, dash));
    }
    args.insert(args.end(), arguments.begin() + 1, arguments.end());

    const std::map<std::string, std::function<util::Error()>> dispatch = {
        {"show", [this] { return show_object(); }},
        {"delete", [this] { return delete_object(); }},
        {"create", [this] { return create_object(); }},
        {"update", [this] { return update_object(); }},
    };
    auto it = dispatch.find(getTrimmedCommand(args[0]));
    if (it == dispatch.end()) {
      ui.Failed("%s", {i18n::T("Unexpected subcommand '{{.Cmd}}', try '{{.Help}}' to see subcommands.",
                               {{"Cmd", terminal::CommandColor(originalCmd)},
                                {"Help", terminal::CommandColor("cirrane vpn help")}})});
    }
    if (util::Error err = it->second()) ui.Failed("%s", {err.text()});
  } catch (const util::CommandAbort& abort) {
    // The run ends here; a file trace keeps what was written so far.
    if (!abort.isQuiet()) ui.Say("%s", {abort.value()});
    status = abort.status();
    ended = true;
  } catch (const std::exception& e) {
    ui.Say("%s", {std::string(e.what())});
    status = 1;
    ended = true;
  }
  if (!ended) {
    auto& logger = traceLogger();
    if (logger && logger->closable()) logger->Close();
  }
  terminal::flushStdout();
  return status;
}

// ---- The four actions ----------------------------------------------------------------

util::Error MultiCmd::show_object() {
  static const Opening opening = {.progress = "Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = "Getting {{.typ}} in space {{.SpaceName}}...",
                                  .missingName = nullptr,
                                  .unknownKind = "Error on getting {{.ResourceType}}.\n",
                                  .takesListings = true};
  cli::FlagSet flagSet(originalCmd);
  auto opened = openAction(*this, opening, flagSet);
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;
  const bool listing = opened.value.listing;

  std::string path = listing ? std::string(kind.collection) : kind.objectPath(opened.value.name);
  auto status = doRequest("GET", path, std::nullopt, listing ? 1 : 0, kind, opened.value.commandLine);
  if (status.err) return status.err;
  if (status.value == 200) return {};
  return util::Error(i18n::T("Error on getting {{.ResourceType}}: {{.ErrCode}}\n",
                             {{"ResourceType", args[1]}, {"ErrCode", std::to_string(status.value)}}));
}

util::Error MultiCmd::create_object() {
  static const Opening opening = {.progress = "Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = nullptr,
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, false);
  auto opened = openAction(*this, opening, flagSet, {&options.psk});
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  auto status = doRequest("POST", kind.collection, kind.body(options, opened.value.name, NameRule::Always), 0, kind,
                          opened.value.commandLine);
  if (status.err) return status.err;
  if (status.value == 201) {
    ui.Ok();
    ui.Say("%s", {i18n::T(kind.created)});
    return {};
  }
  return util::Error(i18n::T(kind.createFailed, {{"Err", std::to_string(status.value)}}));
}

util::Error MultiCmd::update_object() {
  static const Opening opening = {.progress = "Updating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = "Error: missing name",
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(originalCmd);
  ResourceOptions options;
  options.define(flagSet, true);
  auto opened = openAction(*this, opening, flagSet, {&options.psk});
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  // The NAME selects the object; the body's name is the new one, sent only when given.
  auto status = doRequest("PUT", kind.objectPath(opened.value.name),
                          kind.body(options, options.newName, NameRule::WhenSet), 0, kind, opened.value.commandLine);
  if (status.err) return status.err;
  if (status.value == 200) {
    ui.Ok();
    ui.Say("%s", {i18n::T(kind.updated)});
    return {};
  }
  return util::Error(i18n::T(kind.updateFailed, {{"ErrCode", std::to_string(status.value)}}));
}

util::Error MultiCmd::delete_object() {
  static const Opening opening = {.progress = "Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = "Error: missing ID",
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(originalCmd);
  auto opened = openAction(*this, opening, flagSet);
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  auto status =
      doRequest("DELETE", kind.objectPath(opened.value.name), std::nullopt, 0, kind, opened.value.commandLine);
  if (status.err) return status.err;
  if (status.value == 200) {
    ui.Ok();
    ui.Say("");
    return {};
  }
  return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", std::to_string(status.value)}}));
}

// ---- The command line ----------------------------------------------------------------

util::Result<std::string> MultiCmd::getUsageForTrimmedCommand() const {
  // Usage lines are never translated, so the command table answers without the metadata.
  for (const auto& c : commandTable()) {
    if (c.name == originalCmd) return {c.usage, {}};
  }
  return {{},
          util::Error(
              i18n::T("Could not find usage for command '{{.Cmd}}'.", {{"Cmd", terminal::CommandColor(originalCmd)}}))};
}

void MultiCmd::checkArguments(cli::FlagSet& flagSet) {
  for (const auto& option : flagSet.VisitAll()) {
    if ((option.value.empty() || option.value == "-1") && !emptyValueAllowed(option.name)) {
      ui.Failed("%s", {i18n::T("Missing value for argument '{{.Cmd}}': {{.Usage}}",
                               {{"Cmd", terminal::CommandColor(option.name)}, {"Usage", option.usage}})});
    }
  }
}

util::Result<CommandLine> MultiCmd::parseFlagset(FlagSetDescriptor& descriptor) {
  const int n = descriptor.numExpectedPositionalArgs;
  cli::FlagSet& flagSet = *descriptor.flagSet;
  CommandLine line;

  // Read for its checks: a session that cannot be read ends the run here.
  cli->AccessToken();
  flagSet.BoolVar(&line.verbose, "verbose", verboseDefault(), verboseHelp());
  flagSet.BoolVar(&line.verbose, "v", verboseDefault(), shortHandHelp(verboseHelp()));

  auto endpoint = getCalculatedCFServiceEndpoint();
  if (endpoint.err) {
    ui.Failed("%s", {i18n::T("Error on getting service endpoint: {{.Err}}", {{"Err", endpoint.err.text()}})});
  }
  bool printDefaults = false;
  // The default is only shown (a run that does not give the option finds the endpoint
  // again), and a password in its user part is not shown.
  flagSet.StringVar(&line.serviceEndpoint, "service-endpoint", net::hideUserPassword(endpoint.value, kHiddenValue),
                    endpointHelp());
  flagSet.BoolVar(&printDefaults, "print-defaults", false, printDefaultsHelp());
  flagSet.BoolVar(&printDefaults, "pd", false, shortHandHelp(printDefaultsHelp()));

  auto usage = getUsageForTrimmedCommand();
  if (usage.err) {
    return {{},
            util::Error(i18n::T("Error occurred on parsing command line. Could not find usage for command '{{.Cmd}}': "
                                "{{.Err}}\n",
                                {{"Cmd", originalCmd}, {"Err", usage.err.text()}}))};
  }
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
  if (!flagSet.Args().empty()) {
    return {{},
            util::Error(i18n::T(
                "Error occurred on parsing command line. Positional argument(s) were unexpected.\n\nUSAGE:\n{{.Usage}}",
                {{"Usage", usage.value}}))};
  }
  if (printDefaults) {
    flagSet.SetOutput(&terminal::stdoutStream());
    flagSet.PrintDefaults();
    // Nothing else of the command runs; the run ends with status 0.
    throw util::CommandAbort::quiet("print-defaults", 0);
  }
  line.serviceEndpointGiven = flagSet.wasSet("service-endpoint");
  checkArguments(flagSet);
  line.space = cli->CurrentSpace();
  line.positional.assign(args.begin() + 2, args.begin() + 2 + n);
  for (const std::string* secret : descriptor.secrets) line.secrets.push_back(*secret);
  return {std::move(line), {}};
}

// ---- The exchange --------------------------------------------------------------------

util::Result<std::string> MultiCmd::getCalculatedCFServiceEndpoint() {
  return calculatedServiceEndpoint(environment_, *cli);
}

util::Result<std::string> MultiCmd::GetConfigData(const CommandLine& commandLine) {
  return serviceBaseUrl(commandLine, environment_, *cli, localHostConfigPath_);
}

trace::Printer& MultiCmd::tracePrinter(bool verbose) {
  static trace::NullLogger silent;
  if (!verbose) return silent;
  auto& logger = traceLogger();
  if (logger && logger->enabled()) return *logger;
  if (!stderrTrace_) stderrTrace_ = trace::NewStderrLogger();
  return *stderrTrace_;
}

util::Result<int> MultiCmd::doRequest(const Action& action, const std::string& path,
                                      const std::optional<std::string>& body, int listFlag, const ResourceKind& kind,
                                      const CommandLine& commandLine) {
  Redactor secrets;
  for (const auto& secret : commandLine.secrets) secrets.add(secret);
  ServiceClient client(transport_, tokenSource_, tracePrinter(commandLine.verbose), std::move(secrets));
  std::unique_ptr<ResultHandler> handler = action == "DELETE" ? nullptr : kind.handler(listFlag);
  // A listing is read into its rows as it arrives (the client keeps the whole body only
  // when the trace must show it): there is never a buffer of the whole answer.
  std::optional<ListingAnswer> listing;
  if (listFlag == 1 && handler) listing.emplace(*handler);
  ServiceRequest request{action, path, body, commandLine.space.Guid, listing ? &*listing : nullptr};
  auto answer = client.send(request, [this, &commandLine] { return GetConfigData(commandLine); });
  if (answer.err) return {{}, answer.err};
  const int status = answer.value.status;
  util::Error shown;
  if (listing) {
    if (!answer.value.bodyToSink) {
      listing->take(answer.value.body);
      std::string().swap(answer.value.body);
    }
    shown = showListing(ui, *handler, *listing);
  } else if (handler) {
    shown = showResource(ui, *handler, std::move(answer.value.body));
  } else {
    shown = checkAnswer(answer.value.body);
  }
  if (shown) return {{}, shown};
  return {status, {}};
}

}  // namespace vpn
