/*
 * Keeps the help texts and the verbose default that are worked out once at start-up, and
 * interprets the trace setting. initFrontEnd writes a single static record from the given
 * environment and presentation, and the accessors hand out references into it. Before that call
 * they give empty texts and false.
 */
#include "vpn/front_end.h"

#include "cli/flags.h"
#include "i18n/catalogue.h"
#include "util/strings.h"
#include "vpn/cf_runner.h"
#include "vpn/endpoint.h"

namespace vpn {
namespace {

struct FrontEndTexts {
  std::string printDefaultsHelp;
  std::string verboseHelp;
  bool verboseDefault = false;
  std::string endpointHelp;
};

FrontEndTexts& texts() {
  static FrontEndTexts t;
  return t;
}

}  // namespace

// A second call overwrites the strings in place, so references handed out earlier then show the
// new text.
void initFrontEnd(const util::Environment& environment, const terminal::Presentation& presentation) {
  const std::string trace = traceSetting(environment);
  FrontEndTexts& t = texts();
  t.printDefaultsHelp = i18n::T("print the default flag values and exit without executing the command");
  t.verboseHelp = i18n::T(
      "Show REST communication with service as it is performed. Defaults to value of '{{.TraceEnvVar}}' environment "
      "variable.",
      {{"TraceEnvVar", presentation.CommandColor("CIRRANE_TRACE")}});
  t.verboseDefault = defaultDebugValue(trace);
  t.endpointHelp = i18n::T("Override ${{.EnvVar}} with scheme://hostname:port of the {{.RootCmd}} service.",
                           {{"EnvVar", getCfEnvVarName("ENDPOINT")}, {"RootCmd", "vpn"}});
}

const std::string& printDefaultsHelp() { return texts().printDefaultsHelp; }
const std::string& verboseHelp() { return texts().verboseHelp; }
const std::string& endpointHelp() { return texts().endpointHelp; }
bool verboseDefault() { return texts().verboseDefault; }

std::string shortHandHelp(const std::string& helpText) { return helpText + i18n::T(" (shorthand)"); }

// The empty case is settled first because value_or(true) would turn unparsable text on:
// "trace.log" gives true, "false" gives false.
bool defaultDebugValue(const std::string& traceSetting) {
  if (traceSetting.empty()) return false;
  // A file path, or any other non-boolean text, turns the trace on.
  return cli::parseBool(traceSetting).value_or(true);
}

bool GetDefaultDebugValue(const util::Environment& environment) { return defaultDebugValue(traceSetting(environment)); }

std::string getTrimmedCommand(const std::string& text) { return util::replaceAll(text, "vpn-", ""); }

}  // namespace vpn
