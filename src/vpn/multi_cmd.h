#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "net/http_transport.h"
#include "plugin/plugin.h"
#include "plugin/plugin_context.h"
#include "terminal/ui.h"
#include "trace/trace.h"
#include "util/environment.h"
#include "util/error.h"
#include "vpn/cf_runner.h"
#include "vpn/command_line.h"

namespace vpn {

struct ResourceKind;

// The method of a request.
using Action = std::string;

// What a command object works with beyond the command line: the UI, the environment taken
// at start-up, where the bearer token comes from and how requests reach the service. main
// hands in the real ones; tests hand in their own.
struct Outside {
  terminal::UI& ui;
  const util::Environment& environment;
  TokenSource& tokenSource;
  net::Transport& transport;
  // The local host configuration file that may name the service address.
  std::string localHostConfigPath = "/tmp/hostconfig.json";
};

// The command object of one run: it reshapes the command as received, dispatches it to one
// of the four actions, and turns every way a run can end into the exit status.
class MultiCmd : public plugin::Plugin {
 public:
  explicit MultiCmd(Outside outside);

  // Built once: the command table with its descriptions translated.
  plugin::PluginMetadata GetMetadata() override;
  int Run(plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // The four actions; each returns the error to print, if any.
  util::Error show_object();
  util::Error create_object();
  util::Error update_object();
  util::Error delete_object();

  // Adds the common options to the action's set, checks and parses the command line. An
  // error is the message the action reports; the calculated endpoint's failure and an
  // empty value end the command through `ui.Failed`, and print-defaults ends it with
  // status 0 once the listing is written.
  util::Result<CommandLine> parseFlagset(FlagSetDescriptor& descriptor);
  // The usage line of the command as received, from the command table.
  util::Result<std::string> getUsageForTrimmedCommand() const;

  // The base of every request: the endpoint option when given, else CF_VPN_ENDPOINT, else
  // the local host configuration file's address, else the one derived from the session.
  util::Result<std::string> GetConfigData(const CommandLine& commandLine);
  // The default of the endpoint option: CF_VPN_ENDPOINT (which must be an http or https
  // URL), else the one derived from the session's API endpoint.
  util::Result<std::string> getCalculatedCFServiceEndpoint();

  // One exchange with the service for `kind`. A successful answer is decoded and shown:
  // `listFlag` 0 shows one resource, 1 a listing. Returns the answer's status, or the
  // error that the action reports.
  util::Result<int> doRequest(const Action& action, const std::string& path, const std::optional<std::string>& body,
                              int listFlag, const ResourceKind& kind, const CommandLine& commandLine);

  terminal::UI& ui;

  // Set by Run before any action runs.
  plugin::PluginContext* cli = nullptr;
  std::string originalCmd;
  std::vector<std::string> args;

 private:
  // Every option whose value is empty (or "-1") and may not be ends the command.
  void checkArguments(cli::FlagSet& flagSet);
  // Where the trace of a run goes: nowhere unless `verbose`; CIRRANE_TRACE's destination
  // when it names one, else standard error.
  trace::Printer& tracePrinter(bool verbose);

  const util::Environment& environment_;
  TokenSource& tokenSource_;
  net::Transport& transport_;
  std::string localHostConfigPath_;
  std::optional<plugin::PluginMetadata> metadata_;
  std::shared_ptr<trace::Printer> stderrTrace_;
};

// Texts and settings made once at start-up, before any command runs; the trace setting
// comes from `environment`.
void initFrontEnd(const util::Environment& environment);
const std::string& printDefaultsHelp();
const std::string& verboseHelp();
const std::string& endpointHelp();
bool verboseDefault();
std::shared_ptr<trace::Printer>& traceLogger();

// Every "vpn-" removed.
std::string getTrimmedCommand(const std::string& text);
std::string shortHandHelp(const std::string& helpText);
// Whether requests are traced when the verbose option is not given: the trace setting is
// "true" (or another true value, or a destination) and not false.
bool defaultDebugValue(const std::string& traceSetting);
bool GetDefaultDebugValue(const util::Environment& environment);

}  // namespace vpn
