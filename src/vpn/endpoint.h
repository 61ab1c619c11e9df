#pragma once

#include <string>

#include "plugin/plugin_context.h"
#include "terminal/output.h"
#include "util/environment.h"
#include "util/error.h"
#include "vpn/command_line.h"

namespace vpn {

// "CF_VPN_" and the name in upper case: the variables of this plug-in's settings.
std::string getCfEnvVarName(const std::string& name);

// The default of the endpoint option: CF_VPN_ENDPOINT when set (it must be an http or
// https URL), else "https://vpn." and the session's API host without its first label.
util::Result<std::string> calculatedServiceEndpoint(const util::Environment& environment,
                                                    plugin::PluginContext& session);

// The base of every request, the first of: the endpoint option when given (one trailing
// "/" dropped), CF_VPN_ENDPOINT (likewise), the "api_url" of the local host configuration
// file at `localHostConfigPath` when that file may be used, and "https://vpn-" with the
// session's API host and ":443". The session is read only when it comes to that. The
// file's address, and the reason a file there is refused, are told on `standardError`.
util::Result<std::string> serviceBaseUrl(const CommandLine& commandLine, const util::Environment& environment,
                                         plugin::PluginContext& session, const std::string& localHostConfigPath,
                                         terminal::OutputStream& standardError);

}  // namespace vpn
