#include <exception>
#include <string>
#include <vector>

#include "configuration/core_config.h"
#include "i18n/locale.h"
#include "net/http_transport.h"
#include "platform/console.h"
#include "platform/startup.h"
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
  // No core file (it would hold the token and the keys), and a reader that went away or a
  // file-size limit makes a write fail instead of ending the process.
  platform::prepareProcess();

  // Every variable the plug-in reads, taken once and handed to whatever needs one.
  const util::Environment environment = util::Environment::fromProcess();

  trace::Logger() = std::make_shared<trace::NullLogger>();
  // Standard output is buffered; whatever was written to it goes out before a trace line.
  trace::setBeforeWrite(terminal::flushStdout);
  const bool stdoutIsTerminal = platform::isTerminal(platform::StandardStream::Output);
  terminal::TerminalSupportsColors = stdoutIsTerminal;
  terminal::EscapeServiceText = stdoutIsTerminal;
  terminal::InitColorSupport(environment);

  // The locale's own view of the host configuration: loading it creates the host file
  // with its defaults when missing; its errors do not matter here.
  static std::unique_ptr<configuration::CoreConfig> localeConfig =
      configuration::NewCoreConfig([](const util::Error&) {}, environment);
  i18n::SystemLocaleDetector detector(environment);
  auto locale = i18n::Init(*localeConfig, detector);
  if (locale.err) {
    terminal::writeStderr("cirrane-vpn: cannot load messages: " + locale.err.text() + "\n");
    return 1;
  }
  vpn::initFrontEnd(environment);

  // The outside world of the command: the real terminal, the cloud CLI for the token and
  // the platform's HTTP client.
  vpn::CfTokenSource tokenSource(environment);
  std::unique_ptr<net::Transport> transport = net::makeSystemTransport(environment);
  vpn::MultiCmd command(
      {.ui = terminal::StdUI(), .environment = environment, .tokenSource = tokenSource, .transport = *transport});
  int status = plugin::Start(command, argv, environment);
  terminal::flushStdout();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream would hand its number to that
  // file (the trace), which would then receive what is meant for standard output.
  platform::openMissingStandardStreams();
  std::vector<std::string> args = platform::commandLineArguments(argc, argv);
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
