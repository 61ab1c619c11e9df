#pragma once

#include <functional>
#include <memory>
#include <string>

#include "configuration/records.h"
#include "util/environment.h"
#include "util/error.h"

namespace plugin {

class PluginConfig;

// The organisation with its quota, copied out of the session.
using Organization = configuration::OrganizationFields;

struct Space {
  std::string Guid;
  std::string Name;
  bool AllowSSH = false;
};

using ErrorHandler = std::function<void(const util::Error&)>;

// The plug-in's view of the host session. Every session question goes to the core
// configuration, which reads the host's files on first use.
class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string AccessToken() = 0;
  virtual std::string ApiEndpoint() = 0;
  virtual std::string ApiVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual Organization CurrentOrg() = 0;
  virtual Space CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasOrganization() = 0;
  virtual bool HasSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual std::string Locale() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual std::string RefreshToken() = 0;
  virtual void SetErrorHandler(ErrorHandler handler) = 0;
  virtual std::string UaaEndpoint() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGuid() = 0;
  virtual std::string Username() = 0;
  // The plug-in's own key/value store, loaded on first use.
  virtual plugin::PluginConfig& PluginConfig() = 0;
};

// Configuration errors reach the handler as "Configuration error: <text>"; the default
// handler ends the run with that text. The plug-in's directory and the host's files are
// located from `environment`, which is not kept.
std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName, const util::Environment& environment);

}  // namespace plugin
