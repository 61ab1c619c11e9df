#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "json/decode.h"
#include "net/http_transport.h"
#include "plugin/plugin.h"
#include "plugin/plugin_context.h"
#include "terminal/ui.h"
#include "trace/trace.h"
#include "util/environment.h"
#include "util/error.h"
#include "vpn/cf_runner.h"
#include "vpn/request_trace.h"

namespace vpn {

class ListingAnswer;
class ResultHandler;

// What an action asks the option parsing for.
struct FlagSetDescriptor {
  std::string name;  // the command name as received
  int numExpectedPositionalArgs = 0;
  cli::FlagSet* flagSet = nullptr;  // the action's own options; the common ones are added
};

// The method of a request.
using Action = std::string;

// The command object of one run: the UI, the host session, the command as received and
// reshaped, and what the option parsing learnt (endpoint, verbose, current space).
class MultiCmd : public plugin::Plugin {
 public:
  plugin::PluginMetadata GetMetadata() override;
  int Run(plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // The four actions; each returns the error to print, if any.
  util::Error show_object();
  util::Error create_object();
  util::Error update_object();
  util::Error delete_object();

  util::Result<std::vector<std::string>> parseFlagset(FlagSetDescriptor& descriptor);
  util::Result<std::string> getUsageForTrimmedCommand();
  void checkArguments(cli::FlagSet& flagSet);

  util::Result<std::string> GetConfigData();
  util::Result<std::string> getCalculatedCFServiceEndpoint();
  // `whileWaiting` runs while the cloud CLI is busy handing out the token.
  util::Result<std::string> getBearerToken(const std::function<void()>& whileWaiting = {});

  // One exchange with the service. A successful answer is decoded and shown: `listFlag` 0
  // shows one resource, 1 a listing; `kind` selects the handler.
  struct Response {
    int status = 0;
  };
  std::pair<std::optional<Response>, util::Error> doRequest(const Action& action, const std::string& path,
                                                            const std::optional<std::string>& body, int listFlag,
                                                            const std::string& kind);

  // The outside world. Run uses the real ones where none was handed in (the terminal,
  // the environment taken at start-up, the cloud CLI, the HTTP client library); tests
  // hand in their own.
  terminal::UI* ui = nullptr;
  const util::Environment* environment = nullptr;
  TokenSource* tokenSource = nullptr;
  net::Transport* transport = nullptr;

  // Members, set by Run and the option parsing.
  plugin::PluginContext* cli = nullptr;
  std::string originalCmd;
  std::vector<std::string> args;
  std::string accessToken;
  std::string serviceEndpoint;
  bool serviceEndpointGiven = false;  // given on the command line, so requests go there
  // The local host configuration file that may name the service address.
  std::string localHostConfigPath = "/tmp/hostconfig.json";
  bool debugFlag = false;
  std::string spaceGuid;
  std::string spaceName;
  // What the trace hides: the actions add the pre-shared key they read, the exchange the
  // token it sends and the password of the endpoint's user part.
  Redactor traceSecrets;

 private:
  // Sets every member of the outside world that is still empty to the real one.
  void useRealOutsideWhereNoneGiven();
  trace::Printer& tracePrinter();
  // Writes one trace entry (the error's text instead when there is an error), secrets
  // hidden.
  void debug(std::string text, const util::Error& err);
  // Prints a listing answer, read into `listing`, as a table (or fails with the reason).
  void printListing(const ResultHandler& handler, ListingAnswer& listing);
  std::shared_ptr<trace::Printer> stderrTrace_;
  std::unique_ptr<TokenSource> ownTokenSource_;
  std::unique_ptr<net::Transport> ownTransport_;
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
std::string getCfEnvVarName(const std::string& name);
// Whether requests are traced when the verbose option is not given: the trace setting is
// "true" (or another true value, or a destination) and not false.
bool defaultDebugValue(const std::string& traceSetting);
bool GetDefaultDebugValue();

}  // namespace vpn
