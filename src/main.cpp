#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "configuration/core_config.h"
#include "i18n/locale.h"
#include "plugin/plugin.h"
#include "terminal/color.h"
#include "terminal/control_chars.h"
#include "terminal/output.h"
#include "terminal/ui.h"
#include "trace/trace.h"
#include "util/environment.h"
#include "vpn/multi_cmd.h"

namespace {

int startUp(const std::vector<std::string>& argv) {
  // A core file would hold the token and the pre-shared keys: none is ever written, by a
  // crash, SIGQUIT or the `cf` child, which inherits the limit.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // A reader that went away must not kill the process with a signal; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);
  // The same for a file-size limit: a save past it fails with an error (and leaves the old
  // file and no temporary one) instead of ending the process half-way through.
  std::signal(SIGXFSZ, SIG_IGN);

  // Every variable the plug-in reads, taken once.
  util::installStartEnvironment(util::Environment::fromProcess());
  const util::Environment& environment = util::startEnvironment();

  trace::Logger() = std::make_shared<trace::NullLogger>();
  // Standard output is buffered; whatever was written to it goes out before a trace line.
  trace::setBeforeWrite(terminal::flushStdout);
  const bool stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  terminal::TerminalSupportsColors = stdoutIsTerminal;
  terminal::EscapeServiceText = stdoutIsTerminal;
  terminal::StdUI();
  terminal::InitColorSupport();

  // The locale's own view of the host configuration: loading it creates the host file
  // with its defaults when missing; its errors do not matter here.
  static std::unique_ptr<configuration::CoreConfig> localeConfig =
      configuration::NewCoreConfig([](const util::Error&) {});
  i18n::SystemLocaleDetector detector;
  auto locale = i18n::Init(*localeConfig, detector);
  if (locale.err) {
    terminal::writeStderr("cirrane-vpn: cannot load messages: " + locale.err.text() + "\n");
    return 1;
  }
  vpn::initFrontEnd(environment);

  vpn::MultiCmd command;
  command.environment = &environment;
  int status = plugin::Start(command, argv);
  terminal::flushStdout();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  try {
    return startUp(args);
  } catch (const std::exception& e) {
    terminal::flushStdout();
    terminal::writeStderr(std::string("cirrane-vpn: internal error: ") + e.what() + "\n");
  } catch (...) {
    terminal::flushStdout();
    terminal::writeStderr("cirrane-vpn: internal error\n");
  }
  return 1;
}
