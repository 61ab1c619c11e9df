// cf: a stand-in for the Cloud Foundry CLI with the few verbs that the plug-in and its
// demo need. It keeps the session in the same file, at the same place, as the real one.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"

namespace {

const char* const usage =
    "Usage: cf COMMAND [OPTIONS]\n"
    "A stand-in for the Cloud Foundry CLI, for demos and tests.\n"
    "\n"
    "  oauth-token    print \"bearer \" and the session's token\n"
    "  demo-login     --api URL --token TOKEN --org ORG --space SPACE [--org-guid GUID] [--space-guid GUID]\n"
    "                 write a session without asking anyone\n"
    "  logout         forget the token, organisation and space\n"
    "  help           show this text\n"
    "\n"
    "The session file is $CF_HOME/.cf/config.json, or $HOME/.cf/config.json without CF_HOME.\n"
    "When CF_TRACE names a file, each command appends a line to it.\n"
    "When CF_STAND_IN_HOLD names a file, oauth-token writes the CF_TRACE value there and waits\n"
    "until it is ended (for interrupt tests).\n";

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    std::fputs(usage, stderr);
    return 1;
  }
  const std::string& command = arguments.front();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "help" || command == "-h" || command == "--help") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (command == "oauth-token" && rest.empty()) return cf::oauthToken();
  if (command == "demo-login") return cf::demoLogin(rest);
  if (command == "logout" && rest.empty()) return cf::logout();
  std::fprintf(stderr, "FAILED\n'%s' is not a command of this stand-in. See 'cf help'.\n", command.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FAILED\ninternal error: %s\n", error.what());
  }
  return 1;
}
