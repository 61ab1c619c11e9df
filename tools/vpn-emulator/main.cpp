// cirrane-vpn-emulator: a local stand-in for the VPN service, so the plug-in can be
// shown and tested without a cloud. See --help for the options.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "auth.h"
#include "emulator_options.h"
#include "request_log.h"
#include "server.h"
#include "store.h"

namespace {

constexpr int usageError = 2;

int fail(const std::string& problem) {
  std::fprintf(stderr, "cirrane-vpn-emulator: %s\n", problem.c_str());
  return usageError;
}

// Signals are taken by sigwait on the main thread, so stopping runs as ordinary code
// rather than in a handler. SIGUSR1 is how the serving thread reports that it ended.
sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, signal);
  return signals;
}

int run(const std::vector<std::string>& arguments) {
  auto parsed = emulator::parseOptions(arguments);
  if (parsed.err) return fail(parsed.err.text() + "\nTry 'cirrane-vpn-emulator --help'.");
  const emulator::EmulatorOptions& options = parsed.value;
  if (options.help) {
    std::fputs(emulator::usageText, stdout);
    return 0;
  }

  sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  emulator::TokenCheck tokens;
  if (util::Error problem = tokens.configure(options.tokens, options.tokenFile)) return fail(problem.text());
  emulator::Store store(options.stateFile, options.seed);
  if (util::Error problem = store.load()) return fail(problem.text());

  emulator::EmulatorServer server(options, store, tokens);
  if (util::Error problem = server.bind(options.port)) return fail(problem.text());

  emulator::logNotice("serving " + server.origin() + "/v3/vpns" +
                      (options.stateFile ? ", state in " + options.stateFile->string() : ", state in memory"));
  if (tokens.acceptsAnyToken()) emulator::logNotice("no --token given: any non-empty token is accepted");
  // A mistyped folder would otherwise appear silently with the first change.
  if (options.stateFile && !options.stateFile->parent_path().empty()) {
    std::error_code error;
    if (!std::filesystem::exists(options.stateFile->parent_path(), error)) {
      emulator::logNotice("the folder " + options.stateFile->parent_path().string() +
                          " does not exist yet: it is made (mode 0700) with the first change");
    }
  }
  // Whoever started us waits for this line, so everything above is logged by then.
  // Nothing else goes to stdout.
  std::printf("%d\n", server.port());
  std::fflush(stdout);

  server.start([] { ::kill(::getpid(), SIGUSR1); });
  int received = 0;
  sigwait(&signals, &received);
  emulator::logNotice(received == SIGUSR1 ? "the server stopped unexpectedly" : "stopping");
  server.stop();
  return received == SIGUSR1 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cirrane-vpn-emulator: internal error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "cirrane-vpn-emulator: internal error\n");
  }
  return 70;
}
