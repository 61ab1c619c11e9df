/*
 * Runs one plug-in command from its arguments to an exit status. The typed command is split into
 * an action and a resource word, kept in args for the action's own parsing, and the action is
 * looked up in a small table. Failures travel as exceptions and become the returned status; a run
 * that reaches the end returns 0.
 */
#include <functional>
#include <map>

#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "util/strings.h"
#include "vpn/cf_runner.h"
#include "vpn/commands.h"
#include "vpn/multi_cmd.h"

namespace vpn {

std::string getTrimmedCommand(const std::string& text) { return util::replaceAll(text, "vpn-", ""); }

plugin::PluginMetadata MultiCmd::GetMetadata() { return buildMetadata(); }

namespace {

// Turns a failure that ended the run into the exit status: an integer-like value is the
// status itself; any other value except the quiet one is printed first.
int exitStatusFor(const std::string& value) {
  long long code = 0;
  if (util::parseInt64(value, code)) return static_cast<int>(code);
  if (value != terminal::kQuietFailure) {
    terminal::stdoutStream().write(value + "\n");
  }
  return 1;
}

}  // namespace

// Fills only the pointers that are still null, so doRequest can call it again without replacing
// anything. The environment must be set before the token source and transport, which are built
// from it.
void MultiCmd::useRealOutsideWhereNoneGiven() {
  if (ui == nullptr) ui = &terminal::StdUI();
  if (environment == nullptr) environment = &util::startEnvironment();
  if (tokenSource == nullptr) {
    ownTokenSource_ = std::make_unique<CfTokenSource>(*environment);
    tokenSource = ownTokenSource_.get();
  }
  if (transport == nullptr) {
    ownTransport_ = net::makeSystemTransport(*environment);
    transport = ownTransport_.get();
  }
}

int MultiCmd::Run(plugin::PluginContext& context, const std::vector<std::string>& arguments) {
  try {
    useRealOutsideWhereNoneGiven();
    cli = &context;
    if (arguments.empty()) {
      throw util::CommandAbort("No command given. Use 'cirrane vpn help' to see the commands.");
    }
    originalCmd = arguments[0];
    // The first dash splits the command: "gateway-create" gives args {"vpn-create", "gateway"},
    // while "gateway" alone gives {"vpn-show", "gateway"}. The remaining arguments follow, so
    // parseFlagset can count on two leading entries.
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
    std::string actionWord = getTrimmedCommand(args[0]);
    auto it = dispatch.find(actionWord);
    // The call through `it` further down relies on Failed not returning, because here `it` is the
    // end iterator.
    if (it == dispatch.end()) {
      std::string message =
          i18n::T("Unexpected subcommand '{{.Cmd}}', try '{{.Help}}' to see subcommands.",
                  {{"Cmd", terminal::CommandColor(originalCmd)}, {"Help", terminal::CommandColor("cirrane vpn help")}});
      terminal::StdUI().Failed("%s", {message});
    }
    if (util::Error err = it->second()) {
      ui->Failed("%s", {err.text()});
    }
  } catch (const util::CommandAbort& abort) {
    // The run ends here; a file trace keeps what was written so far.
    int status = exitStatusFor(abort.value());
    terminal::flushStdout();
    return status;
  } catch (const std::exception& e) {
    // The exception text follows the same rule as an abort value: "2" becomes status 2, other text
    // is printed and gives 1.
    int status = exitStatusFor(e.what());
    terminal::flushStdout();
    return status;
  }
  auto& logger = traceLogger();
  if (logger && logger->closable()) logger->Close();
  terminal::flushStdout();
  return 0;
}

}  // namespace vpn
