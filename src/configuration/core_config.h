#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "configuration/cf_session.h"
#include "configuration/persistor.h"
#include "configuration/reader.h"
#include "configuration/records.h"
#include "util/environment.h"

namespace configuration {

std::string DefaultPluginRepoURL();
std::string DefaultCliInfoEndpoint();
std::string DefaultCliDownloadPage();

// The host's settings file and the cloud session behind one set of operations. The
// settings file is loaded on the first question about it and created with defaults when
// missing; the session file is read by its own reader on the first session question.
class CoreConfig : public Reader {
 public:
  // `path` is the host's settings file, `sessionPath` the cloud session file.
  CoreConfig(std::string path, std::string sessionPath, ErrorHandler onError);

  // Reader
  std::string AccessToken() override;
  std::string ApiEndpoint() override;
  std::string ApiVersion() override;
  std::string AuthenticationEndpoint() override;
  std::string CliDownloadPage() override;
  std::string CliInfoEndpoint() override;
  std::string CliLatestVersion() override;
  std::string ColorEnabled() override;
  std::string DopplerEndpoint() override;
  int64_t HTTPTimeout() override;
  bool HasAPIEndpoint() override;
  bool HasOrganization() override;
  bool HasSpace() override;
  bool IsLoggedIn() override;
  bool IsMinCliVersion(const std::string& version) override;
  std::string Locale() override;
  std::string LoggregatorEndpoint() override;
  std::string MinCliVersion() override;
  std::string MinRecommendedCliVersion() override;
  configuration::OrganizationFields OrganizationFields() override;
  std::pair<configuration::PluginRepo, bool> PluginRepo(const std::string& name) override;
  std::vector<configuration::PluginRepo> PluginRepos() override;
  std::string RefreshToken() override;
  configuration::SpaceFields SpaceFields() override;
  std::string Trace() override;
  std::string UaaEndpoint() override;
  std::string UserEmail() override;
  std::string UserGuid() override;
  std::string Username() override;

  // Host file writers; each saves the whole record.
  void SetCliInfoEndpoint(const std::string& v);
  void SetCliDownloadPage(const std::string& v);
  void SetCliLatestVersion(const std::string& v);
  void SetMinCliVersion(const std::string& v);
  void SetMinRecommendedCliVersion(const std::string& v);
  void SetLocale(const std::string& v);
  void SetTrace(const std::string& v);
  void SetColorEnabled(const std::string& v);
  void SetHTTPTimeout(int64_t v);
  void SetPluginRepo(const configuration::PluginRepo& repo);
  void UnSetPluginRepo(const std::string& name);

  // Session writers, handed to the session reader.
  void SetApiEndpoint(const std::string& v);
  void SetAuthenticationEndpoint(const std::string& v);
  void SetLoggregatorEndpoint(const std::string& v);
  void SetDopplerEndpoint(const std::string& v);
  void SetUaaEndpoint(const std::string& v);
  void SetAccessToken(const std::string& v);
  void SetRefreshToken(const std::string& v);
  void SetOrganizationFields(const configuration::OrganizationFields& org);
  void SetSpaceFields(const configuration::SpaceFields& space);
  void ClearSession();

 private:
  template <typename F>
  auto read(F f);
  template <typename F>
  void write(F f);
  void firstLoad();

  bool loaded_ = false;
  std::mutex loadLock_;
  ErrorHandler onError_;
  std::shared_mutex lock_;
  CirraneConfigData data_;
  std::unique_ptr<Persistor> persistor_;
  std::unique_ptr<CfSession> cf_;
};

// The host's settings file at ConfigFilePath, or at `path`; the cloud session file at
// CfConfigFilePath. Both locations come from `environment`, which is not kept.
std::unique_ptr<CoreConfig> NewCoreConfig(ErrorHandler onError, const util::Environment& environment);
std::unique_ptr<CoreConfig> NewCoreConfigFromPath(const std::string& path, ErrorHandler onError,
                                                  const util::Environment& environment);

// The host settings record as written to its file, and read back from a decoded file.
json::OrderedValue encodeCirraneConfig(const CirraneConfigData& data);
util::Error decodeCirraneConfig(const json::OrderedValue& doc, CirraneConfigData& data);

}  // namespace configuration
