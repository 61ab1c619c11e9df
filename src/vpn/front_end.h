#pragma once

#include <string>

#include "terminal/presentation.h"
#include "util/environment.h"

namespace vpn {

// Texts and settings made once at start-up, before any command runs; the trace setting
// comes from `environment`, the colouring of the help texts from `presentation`.
void initFrontEnd(const util::Environment& environment, const terminal::Presentation& presentation);
const std::string& printDefaultsHelp();
const std::string& verboseHelp();
const std::string& endpointHelp();
bool verboseDefault();

// Every "vpn-" removed.
std::string getTrimmedCommand(const std::string& text);
std::string shortHandHelp(const std::string& helpText);
// Whether requests are traced when the verbose option is not given: the trace setting is
// "true" (or another true value, or a destination) and not false.
bool defaultDebugValue(const std::string& traceSetting);
bool GetDefaultDebugValue(const util::Environment& environment);

}  // namespace vpn
