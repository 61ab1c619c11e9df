/*
 * Runs one command from the received words to the exit status. Run reshapes the words into an
 * Invocation and picks one of four actions; each sets up its flags, passes parseFlagset to
 * openAction as a callback, and then sends a single request through doRequest. The parsed options
 * travel in run.commandLine, which doRequest and GetConfigData read, so parsing has to come first.
 * Failures go up to Run as returned errors or as exceptions, and Run turns them into a message and
 * a status.
 */
#include "vpn/multi_cmd.h"

#include <functional>
#include <map>

#include "i18n/catalogue.h"
#include "net/url.h"
#include "vpn/actions.h"
#include "vpn/commands.h"
#include "vpn/endpoint.h"
#include "vpn/front_end.h"
#include "vpn/listing_rows.h"
#include "vpn/request_trace.h"
#include "vpn/resource_kinds.h"
#include "vpn/resource_options.h"
#include "vpn/result_handlers.h"
#include "vpn/service_client.h"
#include "vpn/show_answer.h"

namespace vpn {

// The parameter is the constructor's own copy, so the path can be moved out of it.
MultiCmd::MultiCmd(Outside outside)
    : ui_(outside.ui),
      standardOutput_(outside.standardOutput),
      standardError_(outside.standardError),
      presentation_(outside.presentation),
      trace_(outside.trace),
      closeTraceAtEnd_(outside.closeTraceAtEnd),
      environment_(outside.environment),
      tokenSource_(outside.tokenSource),
      transport_(outside.transport),
      localHostConfigPath_(std::move(outside.localHostConfigPath)) {}

// The metadata is built on the first call and kept; later calls only copy it.
plugin::PluginMetadata MultiCmd::GetMetadata() {
  if (!metadata_) metadata_ = buildMetadata();
  return *metadata_;
}

// ---- The run -------------------------------------------------------------------------

namespace {

// The command as received, reshaped: "ike-create x -g y" becomes "vpn-create ike x -g y",
// and a command without a dash ("ikes") shows.
Invocation invocationOf(plugin::PluginContext& context, const std::vector<std::string>& arguments) {
  // arguments[0] must exist, which Run checks beforehand. The received word is kept in originalCmd
  // because the usage lookup and the messages need it as typed.
  Invocation run{.context = context, .originalCmd = arguments[0], .args = {}};
  const std::string& command = run.originalCmd;
  size_t dash = command.find('-');
  if (dash == std::string::npos) {
    run.args.push_back("vpn-show");
    run.args.push_back(command);
  } else {
    // Only the first dash splits the word: "a-b-c" would become "vpn-b-c" followed by "a".
    run.args.push_back("vpn-" + command.substr(dash + 1));
    run.args.push_back(command.substr(0, dash));
  }
  // From here on args[0] is the action, args[1] the kind and args[2] the first word after them;
  // parseFlagset counts on these places.
  run.args.insert(run.args.end(), arguments.begin() + 1, arguments.end());
  return run;
}

// The command object's option parsing, as the opening of an action asks for it.
ParseOptions parserOf(MultiCmd& cmd) {
  // The function returned holds a reference to cmd, so it must not outlive the command object. The
  // actions pass it straight to openAction.
  return [&cmd](Invocation& run, FlagSetDescriptor& descriptor) { return cmd.parseFlagset(run, descriptor); };
}

}  // namespace

// Returns 0 when the action succeeds, the status an abort carries, or 1 for any other standard
// exception.
int MultiCmd::Run(plugin::PluginContext& context, const std::vector<std::string>& arguments) {
  int status = 0;
  bool ended = false;  // by a failure or by print-defaults, before the action returned
  try {
    // Tested before invocationOf reads the first word, and inside the try so that the handler
    // below reports it.
    if (arguments.empty()) {
      throw util::CommandAbort("No command given. Use 'cirrane vpn help' to see the commands.");
    }
    Invocation run = invocationOf(context, arguments);
    using ActionOf = util::Error (MultiCmd::*)(Invocation&);
    const std::map<std::string, ActionOf> dispatch = {
        {"show", &MultiCmd::show_object},
        {"delete", &MultiCmd::delete_object},
        {"create", &MultiCmd::create_object},
        {"update", &MultiCmd::update_object},
    };
    // The table's keys lack the "vpn-" that invocationOf puts in front, hence the trimmed word.
    auto it = dispatch.find(getTrimmedCommand(run.args[0]));
    if (it == dispatch.end()) {
      // Failed must not return here, because the lookup result is dereferenced right after this
      // block.
      ui_.Failed("%s", {i18n::T("Unexpected subcommand '{{.Cmd}}', try '{{.Help}}' to see subcommands.",
                                {{"Cmd", presentation_.CommandColor(run.originalCmd)},
                                 {"Help", presentation_.CommandColor("cirrane vpn help")}})});
    }
    if (util::Error err = (this->*it->second)(run)) ui_.Failed("%s", {err.text()});
  } catch (const util::CommandAbort& abort) {
    // The run ends here; a file trace keeps what was written so far.
    if (!abort.isQuiet()) ui_.Say("%s", {abort.value()});
    status = abort.status();
    ended = true;
  } catch (const std::exception& e) {
    ui_.Say("%s", {std::string(e.what())});
    status = 1;
    ended = true;
  }
  // Both handlers set ended, so an aborted run leaves the trace open. Otherwise it is closed only
  // when this run was asked to and the printer allows it.
  if (!ended && closeTraceAtEnd_ && trace_.closable()) trace_.Close();
  standardOutput_.flush();
  return status;
}

// ---- The four actions ----------------------------------------------------------------

util::Error MultiCmd::show_object(Invocation& run) {
  // Of the four actions only this one takes listings, so only it has a progress text for a command
  // without a name.
  static const Opening opening = {.progress = "Getting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = "Getting {{.typ}} in space {{.SpaceName}}...",
                                  .missingName = nullptr,
                                  .unknownKind = "Error on getting {{.ResourceType}}.\n",
                                  .takesListings = true};
  cli::FlagSet flagSet(run.originalCmd, standardError_);
  auto opened = openAction(ui_, presentation_, run, opening, flagSet, parserOf(*this));
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;
  const bool listing = opened.value.listing;

  // The one listing flag decides both the path and, as 1 or 0 below, whether doRequest reads the
  // answer into rows, so the two cannot disagree.
  std::string path = listing ? std::string(kind.collection) : kind.objectPath(opened.value.name);
  auto status = doRequest(run, "GET", path, std::nullopt, listing ? 1 : 0, kind);
  if (status.err) return status.err;
  // doRequest has already shown the answer by now, so success has nothing left to print.
  if (status.value == 200) return {};
  return util::Error(i18n::T("Error on getting {{.ResourceType}}: {{.ErrCode}}\n",
                             {{"ResourceType", run.args[1]}, {"ErrCode", std::to_string(status.value)}}));
}

util::Error MultiCmd::create_object(Invocation& run) {
  static const Opening opening = {.progress = "Creating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = nullptr,
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(run.originalCmd, standardError_);
  ResourceOptions options;
  // The options must be defined before openAction, which is handed the parser, and must outlive
  // it: the flags write into them and kind.body reads them afterwards.
  options.define(flagSet, false);
  // psk goes in by address because its value is not known until the options have been parsed.
  auto opened = openAction(ui_, presentation_, run, opening, flagSet, parserOf(*this), {&options.psk});
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  auto status =
      doRequest(run, "POST", kind.collection, kind.body(options, opened.value.name, NameRule::Always), 0, kind);
  if (status.err) return status.err;
  // Each action accepts a single status, 201 here and 200 in the other three. Any other number,
  // other 2xx codes included, becomes the error below.
  if (status.value == 201) {
    ui_.Ok();
    ui_.Say("%s", {i18n::T(kind.created)});
    return {};
  }
  return util::Error(i18n::T(kind.createFailed, {{"Err", std::to_string(status.value)}}));
}

util::Error MultiCmd::update_object(Invocation& run) {
  static const Opening opening = {.progress = "Updating {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = "Error: missing name",
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(run.originalCmd, standardError_);
  ResourceOptions options;
  options.define(flagSet, true);
  auto opened = openAction(ui_, presentation_, run, opening, flagSet, parserOf(*this), {&options.psk});
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  // The NAME selects the object; the body's name is the new one, sent only when given.
  auto status = doRequest(run, "PUT", kind.objectPath(opened.value.name),
                          kind.body(options, options.newName, NameRule::WhenSet), 0, kind);
  if (status.err) return status.err;
  if (status.value == 200) {
    ui_.Ok();
    ui_.Say("%s", {i18n::T(kind.updated)});
    return {};
  }
  return util::Error(i18n::T(kind.updateFailed, {{"ErrCode", std::to_string(status.value)}}));
}

util::Error MultiCmd::delete_object(Invocation& run) {
  static const Opening opening = {.progress = "Deleting {{.typ}} '{{.name}}' in space {{.SpaceName}}...",
                                  .progressWithoutName = nullptr,
                                  .missingName = "Error: missing ID",
                                  .unknownKind = kNotRecognized,
                                  .takesListings = false};
  cli::FlagSet flagSet(run.originalCmd, standardError_);
  auto opened = openAction(ui_, presentation_, run, opening, flagSet, parserOf(*this));
  if (opened.err) return opened.err;
  const ResourceKind& kind = *opened.value.kind;

  // For DELETE doRequest creates no handler: the answer is only checked for an error, never shown
  // as a table.
  auto status = doRequest(run, "DELETE", kind.objectPath(opened.value.name), std::nullopt, 0, kind);
  if (status.err) return status.err;
  if (status.value == 200) {
    ui_.Ok();
    ui_.Say("");
    return {};
  }
  return util::Error(i18n::T("Error: {{.Err}}\n", {{"Err", std::to_string(status.value)}}));
}

// ---- The command line ----------------------------------------------------------------

util::Result<std::string> MultiCmd::getUsageForTrimmedCommand(const Invocation& run) const {
  // Usage lines are never translated, so the command table answers without the metadata.
  for (const auto& c : commandTable()) {
    // Compared with the word as received, such as "ike-create", not with the reshaped
    // "vpn-create".
    if (c.name == run.originalCmd) return {c.usage, {}};
  }
  return {{},
          util::Error(i18n::T("Could not find usage for command '{{.Cmd}}'.",
                              {{"Cmd", presentation_.CommandColor(run.originalCmd)}}))};
}

void MultiCmd::checkArguments(cli::FlagSet& flagSet) {
  for (const auto& option : flagSet.VisitAll()) {
    // "-1" counts as missing just like an empty value, so typing it is refused too unless the
    // option's name is exempt.
    if ((option.value.empty() || option.value == "-1") && !emptyValueAllowed(option.name)) {
      ui_.Failed("%s", {i18n::T("Missing value for argument '{{.Cmd}}': {{.Usage}}",
                                {{"Cmd", presentation_.CommandColor(option.name)}, {"Usage", option.usage}})});
    }
  }
}

// Fills run.commandLine as its last step, so a run that fails on the way leaves it untouched. The
// flags point into a local variable that is moved from at the end; the flag set must not be parsed
// again afterwards.
util::Error MultiCmd::parseFlagset(Invocation& run, FlagSetDescriptor& descriptor) {
  const int n = descriptor.numExpectedPositionalArgs;
  cli::FlagSet& flagSet = *descriptor.flagSet;
  const std::vector<std::string>& args = run.args;
  CommandLine line;

  // Read for its checks: a session that cannot be read ends the run here.
  run.context.AccessToken();
  // Both spellings write to the same variable, so later code has one place to look.
  flagSet.BoolVar(&line.verbose, "verbose", verboseDefault(), verboseHelp());
  flagSet.BoolVar(&line.verbose, "v", verboseDefault(), shortHandHelp(verboseHelp()));

  // Worked out before the option is defined because it serves as the default shown; the run
  // therefore needs it even when the option is given.
  auto endpoint = getCalculatedCFServiceEndpoint(run);
  if (endpoint.err) {
    ui_.Failed("%s", {i18n::T("Error on getting service endpoint: {{.Err}}", {{"Err", endpoint.err.text()}})});
  }
  bool printDefaults = false;
  // The default is only shown (a run that does not give the option finds the endpoint
  // again), and a password in its user part is not shown.
  flagSet.StringVar(&line.serviceEndpoint, "service-endpoint", net::hideUserPassword(endpoint.value, kHiddenValue),
                    endpointHelp());
  flagSet.BoolVar(&printDefaults, "print-defaults", false, printDefaultsHelp());
  flagSet.BoolVar(&printDefaults, "pd", false, shortHandHelp(printDefaultsHelp()));

  auto usage = getUsageForTrimmedCommand(run);
  if (usage.err) {
    return util::Error(
        i18n::T("Error occurred on parsing command line. Could not find usage for command '{{.Cmd}}': {{.Err}}\n",
                {{"Cmd", run.originalCmd}, {"Err", usage.err.text()}}));
  }
  // The 2 stands for the action and the kind. With one expected argument, "vpn-create ike x" has
  // the three words needed and "vpn-create ike" is refused.
  if (args.size() < static_cast<size_t>(n) + 2) {
    return util::Error(
        i18n::T("Error occurred on parsing command line. {{.Num}} argument(s) were expected.\n\nUsage:\n\n{{.Usage}}",
                {{"Num", std::to_string(n)}, {"Usage", usage.value}}));
  }
  // The check above keeps this start within args. Positional words come before the options: with n
  // = 1 the options begin at args[3].
  std::vector<std::string> options(args.begin() + n + 2, args.end());
  if (util::Error err = flagSet.Parse(options)) {
    return util::Error(i18n::T("Error occurred on parsing command line: {{.Err}}\n\nUSAGE:\n{{.Usage}}",
                               {{"Err", err.text()}, {"Usage", usage.value}}));
  }
  // With one expected argument, "ike-create x y" leaves y over and ends here.
  if (!flagSet.Args().empty()) {
    return util::Error(
        i18n::T("Error occurred on parsing command line. Positional argument(s) were unexpected.\n\nUSAGE:\n{{.Usage}}",
                {{"Usage", usage.value}}));
  }
  // Comes before checkArguments, so the defaults can be printed while required values are still
  // missing.
  if (printDefaults) {
    flagSet.SetOutput(standardOutput_);
    flagSet.PrintDefaults();
    // Nothing else of the command runs; the run ends with status 0.
    throw util::CommandAbort::quiet("print-defaults", 0);
  }
  // Tells a typed endpoint from the default, whose password may be masked and which must therefore
  // not be used for a request.
  line.serviceEndpointGiven = flagSet.wasSet("service-endpoint");
  checkArguments(flagSet);
  line.space = run.context.CurrentSpace();
  line.positional.assign(args.begin() + 2, args.begin() + 2 + n);
  // The pointers are followed only after Parse has filled the strings, and the values are copied
  // so that doRequest can hide them later.
  for (const std::string* secret : descriptor.secrets) line.secrets.push_back(*secret);
  run.commandLine = std::move(line);
  return {};
}

// ---- The exchange --------------------------------------------------------------------

util::Result<std::string> MultiCmd::getCalculatedCFServiceEndpoint(const Invocation& run) {
  return calculatedServiceEndpoint(environment_, run.context);
}

util::Result<std::string> MultiCmd::GetConfigData(const Invocation& run) {
  // Reads run.commandLine, so it gives the right address only after parseFlagset has succeeded.
  return serviceBaseUrl(run.commandLine, environment_, run.context, localHostConfigPath_, standardError_);
}

trace::Printer& MultiCmd::tracePrinter(bool verbose) {
  if (verbose) return trace_;
  return untraced_;
}

// Returns the status of the answer whatever its number, leaving the caller to decide what counts
// as success. An error means that the exchange failed or that the answer could not be shown.
util::Result<int> MultiCmd::doRequest(const Invocation& run, const Action& action, const std::string& path,
                                      const std::optional<std::string>& body, int listFlag, const ResourceKind& kind) {
  const CommandLine& commandLine = run.commandLine;
  Redactor secrets;
  // The secrets are added before the redactor is moved into the client, which owns it from then
  // on.
  for (const auto& secret : commandLine.secrets) secrets.add(secret);
  ServiceClient client(transport_, tokenSource_, tracePrinter(commandLine.verbose), std::move(secrets), standardOutput_,
                       presentation_);
  std::unique_ptr<ResultHandler> handler = action == "DELETE" ? nullptr : kind.handler(listFlag, presentation_);
  // A listing is read into its rows as it arrives, traced or not (the trace keeps its own
  // copy): there is never a buffer of the whole answer on the way to the table.
  std::optional<ListingAnswer> listing;
  if (listFlag == 1 && handler) listing.emplace(*handler);
  // The request carries a plain pointer to the listing, which must stay alive and in place until
  // send returns. With a null pointer the body is taken from the answer instead.
  ServiceRequest request{action, path, body, commandLine.space.Guid, listing ? &*listing : nullptr};
  // The base address is worked out when the client calls back, not here. The callback borrows run,
  // so it may be used only during this call.
  auto answer = client.send(request, [this, &run] { return GetConfigData(run); });
  // Checked before anything is shown, so the rows of a failed exchange never reach the table.
  if (answer.err) return {{}, answer.err};
  const int status = answer.value.status;
  util::Error shown;
  if (listing) {
    shown = showListing(ui_, *handler, *listing);
  } else if (handler) {
    shown = showResource(ui_, *handler, std::move(answer.value.body));
  } else {
    shown = checkAnswer(answer.value.body);
  }
  // An error in showing the answer takes precedence over the status, so the action then reports
  // this error and not its own text with the number.
  if (shown) return {{}, shown};
  return {status, {}};
}

}  // namespace vpn
