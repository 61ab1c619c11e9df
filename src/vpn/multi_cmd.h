#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "net/http_transport.h"
#include "plugin/plugin.h"
#include "plugin/plugin_context.h"
#include "terminal/output.h"
#include "terminal/presentation.h"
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

// Everything a command object works with beyond the command line: where it writes, how
// its text is presented, where a trace goes, the environment taken at start-up, where the
// bearer token comes from and how requests reach the service. main hands in the real ones;
// tests hand in their own. Nothing below the command object writes anywhere else.
struct Outside {
  terminal::UI& ui;
  // The streams of what is written beside the UI: the print-defaults listing on standard
  // output; the option parser's complaints and the notes on the local host configuration
  // file on standard error (which flushes standard output first).
  terminal::OutputStream& standardOutput;
  terminal::OutputStream& standardError;
  terminal::Presentation presentation;
  // Where the trace of a traced run goes (CIRRANE_TRACE's destination, else standard
  // error); whether a run is traced is up to its verbose option.
  trace::Printer& trace;
  // Whether `trace` is CIRRANE_TRACE's own printer, which a command that ends normally
  // closes.
  bool closeTraceAtEnd = false;
  const util::Environment& environment;
  TokenSource& tokenSource;
  net::Transport& transport;
  // The local host configuration file that may name the service address.
  std::string localHostConfigPath = "/tmp/hostconfig.json";
};

// The command object: it reshapes the command as received, dispatches it to one of the
// four actions, and turns every way a run can end into the exit status. Each run has its
// own Invocation, which Run builds and hands down; the object itself keeps only what it was
// made with.
class MultiCmd : public plugin::Plugin {
 public:
  explicit MultiCmd(Outside outside);

  // Built once: the command table with its descriptions translated.
  plugin::PluginMetadata GetMetadata() override;
  int Run(plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // The four actions; each returns the error to print, if any.
  util::Error show_object(Invocation& run);
  util::Error create_object(Invocation& run);
  util::Error update_object(Invocation& run);
  util::Error delete_object(Invocation& run);

  // Adds the common options to the action's set, checks and parses the command line into
  // `run.commandLine`. An error is the message the action reports; the calculated
  // endpoint's failure and an empty value end the command through `ui.Failed`, and
  // print-defaults ends it with status 0 once the listing is written.
  util::Error parseFlagset(Invocation& run, FlagSetDescriptor& descriptor);
  // The usage line of the command as received, from the command table.
  util::Result<std::string> getUsageForTrimmedCommand(const Invocation& run) const;

  // The base of every request: the endpoint option when given, else CF_VPN_ENDPOINT, else
  // the local host configuration file's address, else the one derived from the session.
  util::Result<std::string> GetConfigData(const Invocation& run);
  // The default of the endpoint option: CF_VPN_ENDPOINT (which must be an http or https
  // URL), else the one derived from the session's API endpoint.
  util::Result<std::string> getCalculatedCFServiceEndpoint(const Invocation& run);

  // One exchange with the service for `kind`, with the command line of `run`. A successful
  // answer is decoded and shown: `listFlag` 0 shows one resource, 1 a listing. Returns the
  // answer's status, or the error that the action reports.
  util::Result<int> doRequest(const Invocation& run, const Action& action, const std::string& path,
                              const std::optional<std::string>& body, int listFlag, const ResourceKind& kind);

 private:
  // Every option whose value is empty (or "-1") and may not be ends the command.
  void checkArguments(cli::FlagSet& flagSet);
  // Where the trace of a run goes: nowhere unless `verbose`.
  trace::Printer& tracePrinter(bool verbose);

  terminal::UI& ui_;
  terminal::OutputStream& standardOutput_;
  terminal::OutputStream& standardError_;
  terminal::Presentation presentation_;
  trace::Printer& trace_;
  bool closeTraceAtEnd_;
  const util::Environment& environment_;
  TokenSource& tokenSource_;
  net::Transport& transport_;
  std::string localHostConfigPath_;
  std::optional<plugin::PluginMetadata> metadata_;
  trace::NullLogger untraced_;  // the trace of a run that is not traced
};

}  // namespace vpn
