/*
 * Declares the questions that can be asked about settings and session, with no way to change
 * either. CoreConfig implements them and adds the setters, so code that holds only a Reader cannot
 * write.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "configuration/records.h"

namespace configuration {

// The read-only view of the host configuration and the cloud session.
class Reader {
 public:
  virtual ~Reader() = default;
  // The getters are not const because answering may change the object: CoreConfig loads its
  // settings file on the first question.
  virtual std::string AccessToken() = 0;
  virtual std::string ApiEndpoint() = 0;
  virtual std::string ApiVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual std::string CliDownloadPage() = 0;
  virtual std::string CliInfoEndpoint() = 0;
  virtual std::string CliLatestVersion() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasOrganization() = 0;
  virtual bool HasSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsMinCliVersion(const std::string& version) = 0;
  virtual std::string Locale() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string MinCliVersion() = 0;
  virtual std::string MinRecommendedCliVersion() = 0;
  // The return type needs its namespace, since inside the class the plain name means this method.
  // The same holds for PluginRepo and SpaceFields.
  virtual configuration::OrganizationFields OrganizationFields() = 0;
  virtual std::pair<configuration::PluginRepo, bool> PluginRepo(const std::string& name) = 0;
  virtual std::vector<configuration::PluginRepo> PluginRepos() = 0;
  virtual std::string RefreshToken() = 0;
  virtual configuration::SpaceFields SpaceFields() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UaaEndpoint() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGuid() = 0;
  virtual std::string Username() = 0;
};

}  // namespace configuration
