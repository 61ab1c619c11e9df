// cirrane: a stand-in for the host CLI with the few verbs the demo needs. It runs the
// vpn plug-in the way the host does: "SendMetadata" for the help, else the command name
// and the user's arguments, on the user's own terminal.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "plugin_metadata.h"
#include "processes.h"

namespace {

const char* const usage =
    "Usage: cirrane COMMAND [ARGS]\n"
    "A stand-in for the Cirrane CLI, for demos and tests.\n"
    "\n"
    "  vpn help                 the vpn plug-in's commands\n"
    "  vpn COMMAND [ARGS]...    run a command of the vpn plug-in\n"
    "  login --api URL --token TOKEN --org ORG --space SPACE [--org-guid GUID] [--space-guid GUID]\n"
    "                           log in (through 'cf demo-login')\n"
    "  logout                   log out (through 'cf logout')\n"
    "\n"
    "The plug-in is $CIRRANE_VPN_PLUGIN, else cirrane-vpn next to this program, else\n"
    "cirrane-vpn on PATH.\n";

// Returns the exit status 1, so a caller can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "cirrane: %s\n", message.c_str());
  return 1;
}

std::optional<std::string> findPlugin() {
  // An empty variable counts as unset. A path given here is returned without a check: if it is
  // wrong, the start fails with "cannot run", and no other plug-in is tried in its place.
  if (const char* chosen = std::getenv("CIRRANE_VPN_PLUGIN"); chosen && *chosen) return std::string(chosen);
  if (auto folder = host::ownFolder()) {
    std::string beside = *folder + "/cirrane-vpn";
    // Checked here, unlike the variable's path, so that a missing file lets the search go on to
    // PATH.
    if (host::isExecutableFile(beside)) return beside;
  }
  return host::findOnPath("cirrane-vpn");
}

// An error means that the program never started, which becomes a message and status 1. Otherwise
// the program's own status is passed on unchanged, such as 137 (128 + 9) after signal 9.
int exitStatusOf(const util::Result<int>& outcome, const std::string& program) {
  if (outcome.err) return fail("cannot run " + program + ": " + outcome.err.text());
  return outcome.value;
}

// The answer is captured, so the raw JSON does not reach the terminal. Stdout stays empty until
// every check has passed. The start error is tested before the status, because the value says
// nothing about a program that did not run.
int showPluginHelp(const std::string& plugin) {
  std::string answer;
  auto outcome = host::runCapturing(plugin, {"SendMetadata"}, answer);
  if (outcome.err) return fail("cannot run " + plugin + ": " + outcome.err.text());
  if (outcome.value != 0) {
    return fail("the plug-in " + plugin + " ended with status " + std::to_string(outcome.value) +
                " when asked for its metadata");
  }
  auto parsed = host::parseMetadata(answer, "vpn");
  if (parsed.err) return fail("the metadata of the plug-in " + plugin + " is not understood: " + parsed.err.text());
  std::fputs(host::formatHelp(parsed.value).c_str(), stdout);
  return 0;
}

int runVpn(const std::vector<std::string>& arguments) {
  auto plugin = findPlugin();
  if (!plugin) return fail("the vpn plug-in (cirrane-vpn) was not found: set CIRRANE_VPN_PLUGIN or put it on PATH");
  // Help is answered here only when it is the sole argument. "vpn ike-create --help" goes to the
  // plug-in as it stands, and so does "vpn" with nothing after it.
  if (arguments.size() == 1 && (arguments[0] == "help" || arguments[0] == "-h" || arguments[0] == "--help")) {
    return showPluginHelp(*plugin);
  }
  return exitStatusOf(host::runAttached(*plugin, arguments), *plugin);
}

int runCf(const std::string& verb, const std::vector<std::string>& arguments) {
  auto cf = host::findOnPath("cf");
  if (!cf) return fail("the cf program was not found on PATH");
  // The verb goes first and the user's arguments follow in order: "login --api X" runs "cf
  // demo-login --api X".
  std::vector<std::string> cfArguments{verb};
  cfArguments.insert(cfArguments.end(), arguments.begin(), arguments.end());
  return exitStatusOf(host::runAttached(*cf, cfArguments), *cf);
}

int run(const std::vector<std::string>& arguments) {
  // The test for an empty list must come first, since the others read arguments[0]. Past this
  // block there is at least one argument, which `rest` below needs.
  if (arguments.empty() || arguments[0] == "help" || arguments[0] == "-h" || arguments[0] == "--help") {
    // Help that was asked for is a result, on stdout with status 0. A missing command is a
    // mistake, on stderr with status 1.
    std::fputs(usage, arguments.empty() ? stderr : stdout);
    return arguments.empty() ? 1 : 0;
  }
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (arguments[0] == "vpn") return runVpn(rest);
  if (arguments[0] == "login") return runCf("demo-login", rest);
  if (arguments[0] == "logout") return runCf("logout", rest);
  return fail("'" + arguments[0] + "' is not a command of this stand-in. See 'cirrane help'.");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // Without this handler an exception would end the process through std::terminate, with no exit
    // status of its own.
    return fail(std::string("internal error: ") + error.what());
  }
}
