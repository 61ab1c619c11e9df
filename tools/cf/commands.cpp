#include "commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "random_id.h"
#include "session_file.h"
#include "trace_file.h"
#include "util/error.h"

namespace cf {
namespace {

int failed(const std::string& message) {
  std::fprintf(stderr, "FAILED\n%s\n", message.c_str());
  return 1;
}

const char* const loginUsage =
    "Usage: cf demo-login --api URL --token TOKEN --org ORG --space SPACE [--org-guid GUID] [--space-guid GUID]";

// "--name value" pairs.
util::Error readLoginOptions(const std::vector<std::string>& arguments, std::map<std::string, std::string>& values) {
  // Names sit at even indexes and values at odd ones, so a value may itself begin with "--". A
  // repeated option keeps its last value.
  for (size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& option = arguments[i];
    if (option != "--api" && option != "--token" && option != "--org" && option != "--space" &&
        option != "--org-guid" && option != "--space-guid") {
      return util::Error("Unknown option '" + option + "'.");
    }
    // Guards the read of i + 1 below: with "--api URL --org", i is 2 and i + 1 equals the size, 3.
    if (i + 1 == arguments.size()) return util::Error("Option '" + option + "' needs a value.");
    values[option.substr(2)] = arguments[i + 1];
  }
  for (auto required : {"api", "token", "org", "space"}) {
    // operator[] adds an empty entry for an absent name, so a missing option and an empty value
    // get the same message.
    if (values[required].empty()) return util::Error(std::string("Missing --") + required + ".");
  }
  return {};
}

// An interrupt test needs a `cf` that is still running when the interrupt comes: with
// CF_STAND_IN_HOLD naming a file, the stand-in writes there the trace file it was handed
// (CF_TRACE, which the plug-in must remove) and then waits until it is ended.
void holdWhenAsked() {
  const char* hold = std::getenv("CF_STAND_IN_HOLD");
  if (hold == nullptr || *hold == '\0') return;
  const char* trace = std::getenv("CF_TRACE");
  // The stream is a temporary, closed at the end of this statement; a named one would stay open,
  // its text perhaps unflushed, through the endless wait.
  std::ofstream(hold, std::ios::binary) << (trace ? trace : "");
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int oauthToken() {
  holdWhenAsked();
  const auto path = sessionFilePath();
  auto session = readSession(path);
  if (session.err) {
    traceCommand("oauth-token: the session file is unusable");
    return failed("Error reading the session file: " + session.err.text());
  }
  // A read without error may still yield no session; that and an empty token both count as not
  // logged in.
  std::string token = session.value ? accessTokenOf(*session.value) : "";
  if (token.empty()) {
    traceCommand("oauth-token: not logged in");
    return failed("Not logged in. Use 'cf login' to log in.");
  }
  traceCommand("oauth-token: token read from " + path.string());
  std::printf("bearer %s\n", token.c_str());
  return 0;
}

int demoLogin(const std::vector<std::string>& arguments) {
  std::map<std::string, std::string> values;
  if (util::Error problem = readLoginOptions(arguments, values)) return failed(problem.text() + "\n" + loginUsage);
  LoginDetails details{values["api"],      values["token"], values["org"],
                       values["org-guid"], values["space"], values["space-guid"]};
  // Whoever pastes a whole header value gets the same session as with the bare token.
  if (details.token.rfind("bearer ", 0) == 0) details.token.erase(0, 7);
  tools::RandomIdGenerator ids;
  // An omitted GUID arrives here as an empty string and gets a fresh random one, so repeated
  // logins differ unless the GUIDs are passed.
  if (details.orgGuid.empty()) details.orgGuid = ids.uuid();
  if (details.spaceGuid.empty()) details.spaceGuid = ids.uuid();

  const auto path = sessionFilePath();
  if (util::Error problem = writeSession(path, newSession(details))) {
    return failed("Cannot save the session: " + problem.text());
  }
  traceCommand("demo-login: session written to " + path.string());
  std::printf("API endpoint: %s\nAuthenticating...\nOK\n\nTargeted org %s\nTargeted space %s\n", details.api.c_str(),
              details.org.c_str(), details.space.c_str());
  return 0;
}

int logout() {
  const auto path = sessionFilePath();
  auto session = readSession(path);
  if (session.err) return failed("Error reading the session file: " + session.err.text());
  std::printf("Logging out...\n");
  // Without a session there is nothing to clear, and logout still succeeds. Otherwise the file is
  // rewritten with the cleared session, not deleted.
  if (session.value) {
    if (util::Error problem = writeSession(path, clearedSession(*session.value))) {
      return failed("Cannot save the session: " + problem.text());
    }
  }
  traceCommand("logout");
  std::printf("OK\n");
  return 0;
}

}  // namespace cf
