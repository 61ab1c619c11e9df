#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "configuration/core_config.h"
#include "i18n/locale.h"
#include "net/http_transport.h"
#include "platform/console.h"
#include "platform/startup.h"
#include "plugin/plugin.h"
#include "terminal/color.h"
#include "terminal/output.h"
#include "terminal/presentation.h"
#include "terminal/ui.h"
#include "trace/trace.h"
#include "util/environment.h"
#include "vpn/cf_runner.h"
#include "vpn/front_end.h"
#include "vpn/multi_cmd.h"

namespace {

int startUp(const std::vector<std::string>& argv, terminal::OutputStream& standardOutput,
            terminal::OutputStream& standardError) {
  // No core file (it would hold the token and the keys), and a reader that went away or a
  // file-size limit makes a write fail instead of ending the process.
  platform::prepareProcess();

  // Every variable the plug-in reads, taken once and handed to whatever needs one.
  const util::Environment environment = util::Environment::fromProcess();

  // The library-wide trace printer, which the UI's failures and the cloud CLI's own trace
  // are written to: silent, and nothing replaces it.
  trace::NullLogger libraryTrace;
  // A trace that writes to no file goes to standard error. Standard output is buffered;
  // whatever was written to it goes out before a trace line.
  const trace::Console traceConsole{.stream = platform::StandardStream::Error,
                                    .beforeWrite = [&standardOutput] { standardOutput.flush(); }};
  // How text meets standard output, decided here once for everyone who writes or shapes it.
  const terminal::ColorSupport colorSupport{
      .TerminalSupportsColors = platform::isTerminal(platform::StandardStream::Output),
      .OsSupportsColors = platform::consoleUnderstandsEscapes(),
      .UserAskedForColors = {}};
  const terminal::Presentation presentation = terminal::InitColorSupport(colorSupport, environment);
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(
      std::cin, platform::standardHandle(platform::StandardStream::Input), standardOutput, presentation, libraryTrace);

  // The locale's own view of the host configuration: loading it creates the host file
  // with its defaults when missing; its errors do not matter here.
  static std::unique_ptr<configuration::CoreConfig> localeConfig =
      configuration::NewCoreConfig([](const util::Error&) {}, environment);
  i18n::SystemLocaleDetector detector(environment);
  auto locale = i18n::Init(*localeConfig, detector);
  if (locale.err) {
    standardError.write("cirrane-vpn: cannot load messages: " + locale.err.text() + "\n");
    return 1;
  }
  vpn::initFrontEnd(environment, presentation);
  // The trace of a traced run: where CIRRANE_TRACE sends it, else standard error. The
  // setting's own printer is made now, in the front end's start-up order, so a trace file
  // that cannot be opened is told at once.
  std::shared_ptr<trace::Printer> settingTrace = trace::NewLogger(vpn::traceSetting(environment), traceConsole);
  std::shared_ptr<trace::Printer> runTrace =
      settingTrace->enabled() ? settingTrace : trace::NewConsoleLogger(traceConsole);

  // The outside world of the command: the real terminal, the cloud CLI for the token and
  // the platform's HTTP client.
  vpn::CfTokenSource tokenSource(environment, colorSupport, libraryTrace);
  std::unique_ptr<net::Transport> transport = net::makeSystemTransport(environment);
  vpn::MultiCmd command({.ui = *ui,
                         .standardOutput = standardOutput,
                         .standardError = standardError,
                         .presentation = presentation,
                         .trace = *runTrace,
                         .closeTraceAtEnd = runTrace == settingTrace,
                         .environment = environment,
                         .tokenSource = tokenSource,
                         .transport = *transport});
  int status = plugin::Start(command, argv, environment, standardOutput);
  standardOutput.flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream would hand its number to that
  // file (the trace), which would then receive what is meant for standard output.
  platform::openMissingStandardStreams();
  // The process's two output streams, handed to everything that writes. Standard output
  // is buffered and flushed before standard error is written and at the end.
  terminal::FdOutput standardOutput(platform::StandardStream::Output);
  terminal::ErrorOutput standardError(standardOutput);
  std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  try {
    return startUp(args, standardOutput, standardError);
  } catch (const std::exception& e) {
    standardError.write(std::string("cirrane-vpn: internal error: ") + e.what() + "\n");
  } catch (...) {
    standardError.write("cirrane-vpn: internal error\n");
  }
  return 1;
}
