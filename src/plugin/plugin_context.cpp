/*
 * Answers a plug-in's questions about the host session by forwarding them to a core configuration,
 * and hands out the plug-in's own key/value store. Both are built in the constructor, from the
 * plug-in's directory and the caller's environment. Configuration errors come back through a
 * callback to the current handler, so with the default one a session getter can throw instead of
 * returning.
 */
#include "plugin/plugin_context.h"

#include "configuration/config_locations.h"
#include "configuration/core_config.h"
#include "plugin/plugin_config.h"
#include "util/abort.h"
#include "util/format.h"

namespace plugin {
namespace {

class pluginContext : public PluginContext {
 public:
  pluginContext(std::string pluginPath, const util::Environment& environment)
      : pluginPath_(std::move(pluginPath)),
        pluginConfig_(NewPluginConfig(configuration::joinPath({pluginPath_, "config.json"}))) {
    // Set before the core configuration is created, so an error reported during its construction
    // already finds a handler.
    onError_ = [](const util::Error& err) { throw util::CommandAbort(err.text()); };
    // The callback holds `this`, so the context must keep its address for as long as coreConfig_
    // lives.
    coreConfig_ = configuration::NewCoreConfig(
        [this](const util::Error& err) {
          // The handler is looked up at each error, so SetErrorHandler also affects this callback
          // afterwards; an empty handler drops the error.
          if (onError_) onError_(util::Error(util::Sprintf("Configuration error: %v", {err.text()})));
        },
        environment);
  }

  std::string AccessToken() override { return coreConfig_->AccessToken(); }
  std::string ApiEndpoint() override { return coreConfig_->ApiEndpoint(); }
  std::string ApiVersion() override { return coreConfig_->ApiVersion(); }
  std::string AuthenticationEndpoint() override { return coreConfig_->AuthenticationEndpoint(); }
  Organization CurrentOrg() override { return coreConfig_->OrganizationFields(); }
  Space CurrentSpace() override {
    auto fields = coreConfig_->SpaceFields();
    return Space{fields.Guid, fields.Name, false};
  }
  std::string DopplerEndpoint() override { return coreConfig_->DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return coreConfig_->HasAPIEndpoint(); }
  bool HasOrganization() override { return coreConfig_->HasOrganization(); }
  bool HasSpace() override { return coreConfig_->HasSpace(); }
  bool IsLoggedIn() override { return coreConfig_->IsLoggedIn(); }
  std::string Locale() override { return coreConfig_->Locale(); }
  std::string LoggregatorEndpoint() override { return coreConfig_->LoggregatorEndpoint(); }
  std::string PluginDirectory() override { return pluginPath_; }
  std::string RefreshToken() override { return coreConfig_->RefreshToken(); }
  void SetErrorHandler(ErrorHandler handler) override { onError_ = std::move(handler); }
  std::string UaaEndpoint() override { return coreConfig_->UaaEndpoint(); }
  std::string UserEmail() override { return coreConfig_->UserEmail(); }
  std::string UserGuid() override { return coreConfig_->UserGuid(); }
  std::string Username() override { return coreConfig_->Username(); }
  // The context owns the store, so the reference must not outlive it.
  plugin::PluginConfig& PluginConfig() override { return *pluginConfig_; }

 private:
  // Must stay declared before pluginConfig_, whose initializer reads this member after the
  // constructor's parameter has been moved from.
  std::string pluginPath_;
  std::unique_ptr<plugin::PluginConfig> pluginConfig_;
  std::unique_ptr<configuration::CoreConfig> coreConfig_;
  ErrorHandler onError_;
};

}  // namespace

std::unique_ptr<PluginContext> NewPluginContext(const std::string& pluginName, const util::Environment& environment) {
  return std::make_unique<pluginContext>(configuration::PluginDir(pluginName, environment), environment);
}

}  // namespace plugin
