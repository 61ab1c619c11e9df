/*
 * Serves settings from two files through one class: its own configuration, held in data_ and
 * written through persistor_, and the cloud session, which cf_ loads, locks and saves by itself.
 * Getters and setters for the first go through read and write, which take lock_ and call
 * firstLoad, so the file is loaded on first access. write saves the whole record after each
 * change. Calls that concern the session pass to cf_ without taking lock_.
 */
#include "configuration/core_config.h"

#include "configuration/config_locations.h"
#include "configuration/record_binding.h"
#include "configuration/token_claims.h"
#include "configuration/version.h"
#include "util/strings.h"

namespace configuration {

std::string DefaultPluginRepoURL() { return CIRRANE_DEFAULT_PLUGIN_REPO_URL; }
std::string DefaultCliInfoEndpoint() { return CIRRANE_DEFAULT_CLI_INFO_ENDPOINT; }
std::string DefaultCliDownloadPage() { return CIRRANE_DEFAULT_CLI_DOWNLOAD_PAGE; }

// Built from d alone: a key that decodeCirraneConfig does not bind is absent from the document
// that gets saved, unlike in the session file. The names must match the ones bound there.
json::OrderedValue encodeCirraneConfig(const CirraneConfigData& d) {
  json::OrderedValue v = json::OrderedValue::object();
  v["CliInfoEndpoint"] = d.CliInfoEndpoint;
  v["CliDownloadPage"] = d.CliDownloadPage;
  v["CliLatestVersion"] = d.CliLatestVersion;
  v["MinCliVersion"] = d.MinCliVersion;
  v["MinRecommendedCliVersion"] = d.MinRecommendedCliVersion;
  if (d.PluginRepos) {
    json::OrderedValue repos = json::OrderedValue::array();
    for (const auto& r : *d.PluginRepos) {
      json::OrderedValue e = json::OrderedValue::object();
      e["Name"] = r.Name;
      e["Url"] = r.Url;
      repos.push_back(std::move(e));
    }
    v["PluginRepos"] = std::move(repos);
  } else {
    // Null keeps "no list" apart from an empty list, which is written as [].
    v["PluginRepos"] = nullptr;
  }
  v["Locale"] = d.Locale;
  v["Trace"] = d.Trace;
  v["ColorEnabled"] = d.ColorEnabled;
  v["HTTPTimeout"] = d.HTTPTimeout;
  return v;
}

util::Error decodeCirraneConfig(const json::OrderedValue& doc, CirraneConfigData& d) {
  FieldBinding repos{
      "PluginRepos", "list of PluginRepo", [&d](const json::OrderedValue& v) {
        if (!v.is_array()) return false;
        std::vector<configuration::PluginRepo> list;
        bool ok = true;
        for (const auto& e : v) {
          configuration::PluginRepo r;
          // A null entry is accepted and becomes a repository with nothing filled in. A malformed
          // one marks the list as failed but still takes its place, so [null, 5] stores two
          // entries and returns false.
          if (!e.is_null() &&
              (!e.is_object() || bindRecord(e, "PluginRepo", {bindString("Name", r.Name), bindString("Url", r.Url)}))) {
            ok = false;
          }
          list.push_back(std::move(r));
        }
        d.PluginRepos = std::move(list);
        return ok;
      }};
  return bindRecord(doc, "CirraneConfigData",
                    {bindString("CliInfoEndpoint", d.CliInfoEndpoint), bindString("CliDownloadPage", d.CliDownloadPage),
                     bindString("CliLatestVersion", d.CliLatestVersion), bindString("MinCliVersion", d.MinCliVersion),
                     bindString("MinRecommendedCliVersion", d.MinRecommendedCliVersion), repos,
                     bindString("Locale", d.Locale), bindString("Trace", d.Trace),
                     bindString("ColorEnabled", d.ColorEnabled), bindInt("HTTPTimeout", d.HTTPTimeout)});
}

// The handler is copied into the session, not moved, because this class reports through it too.
// cf_ is built from the member, so onError_ has to be declared before cf_ in the class.
CoreConfig::CoreConfig(std::string path, std::string sessionPath, ErrorHandler onError)
    : onError_(std::move(onError)),
      persistor_(std::make_unique<DiskPersistor>(std::move(path))),
      cf_(std::make_unique<CfSession>(std::move(sessionPath), onError_)) {}

std::unique_ptr<CoreConfig> NewCoreConfigFromPath(const std::string& path, ErrorHandler onError,
                                                  const util::Environment& environment) {
  return std::make_unique<CoreConfig>(cleanPath(path), CfConfigFilePath(environment), std::move(onError));
}

std::unique_ptr<CoreConfig> NewCoreConfig(ErrorHandler onError, const util::Environment& environment) {
  return NewCoreConfigFromPath(ConfigFilePath(environment), std::move(onError), environment);
}

// Runs once. The error handler may end the run by throwing; the load is marked done
// before it is called, so it is never retried.
void CoreConfig::firstLoad() {
  // Readers hold lock_ only in shared mode, so several can arrive here at once; loadLock_ lets one
  // fill data_ while the others wait. The order is lock_ first, then loadLock_.
  std::lock_guard guard(loadLock_);
  if (loaded_) return;
  loaded_ = true;
  json::OrderedValue doc;
  util::Error err = persistor_->Load(doc);
  if (!err) {
    err = decodeCirraneConfig(doc, data_);
  } else if (err.cause() == util::Cause::NotFound) {
    // A missing file is treated as a first run: the defaults, with one repository, are written at
    // once. err then holds the outcome of that save, so the missing file itself is not reported.
    data_ = CirraneConfigData{};
    data_.PluginRepos = std::vector<configuration::PluginRepo>{{"Cirrane", DefaultPluginRepoURL()}};
    err = persistor_->Save(encodeCirraneConfig(data_));
  }
  if (err && onError_) onError_(err);
}

// f runs under the shared lock and its result is returned by value, so a getter's lambda has to
// hand back a copy, not a pointer into data_. The error handler called from firstLoad runs under
// the lock as well and must not call back into read or write.
template <typename F>
auto CoreConfig::read(F f) {
  std::shared_lock guard(lock_);
  firstLoad();
  return f(data_);
}

// The new value is in data_ before the save, so a failed save is reported but later reads still
// see the change. The file is written even when f alters nothing.
template <typename F>
void CoreConfig::write(F f) {
  std::unique_lock guard(lock_);
  firstLoad();
  f(data_);
  if (util::Error err = persistor_->Save(encodeCirraneConfig(data_))) {
    if (onError_) onError_(err);
  }
}

std::string CoreConfig::AccessToken() { return cf_->data().AccessToken; }
std::string CoreConfig::ApiEndpoint() { return cf_->data().Target; }
std::string CoreConfig::ApiVersion() { return cf_->data().ApiVersion; }
std::string CoreConfig::AuthenticationEndpoint() { return cf_->data().AuthorizationEndpoint; }
// The built-in address is filled in on reading and not stored, so an empty setting follows a
// change of the default.
std::string CoreConfig::CliDownloadPage() {
  std::string v = read([](const CirraneConfigData& d) { return d.CliDownloadPage; });
  return v.empty() ? DefaultCliDownloadPage() : v;
}
std::string CoreConfig::CliInfoEndpoint() {
  std::string v = read([](const CirraneConfigData& d) { return d.CliInfoEndpoint; });
  return v.empty() ? DefaultCliInfoEndpoint() : v;
}
std::string CoreConfig::CliLatestVersion() {
  return read([](const CirraneConfigData& d) { return d.CliLatestVersion; });
}
std::string CoreConfig::ColorEnabled() {
  return read([](const CirraneConfigData& d) { return d.ColorEnabled; });
}
// Derived from the logging endpoint: the 11 letters of the first "loggregator" give way to
// "doppler", so "loggregator.DOMAIN:443" becomes "doppler.DOMAIN:443". A value without that word
// is returned unchanged.
std::string CoreConfig::DopplerEndpoint() {
  std::string v = cf_->data().LoggregatorEndPoint;
  size_t at = v.find("loggregator");
  if (at != std::string::npos) v.replace(at, 11, "doppler");
  return v;
}
int64_t CoreConfig::HTTPTimeout() {
  return read([](const CirraneConfigData& d) { return d.HTTPTimeout; });
}
// One snapshot serves both tests; two calls to data() could straddle a write by another thread.
bool CoreConfig::HasAPIEndpoint() {
  SessionData s = cf_->data();
  return !s.ApiVersion.empty() && !s.Target.empty();
}
bool CoreConfig::HasOrganization() {
  auto org = cf_->data().OrganizationFields;
  return !org.Guid.empty() && !org.Name.empty();
}
bool CoreConfig::HasSpace() {
  auto space = cf_->data().SpaceFields;
  return !space.Guid.empty() && !space.Name.empty();
}
bool CoreConfig::IsLoggedIn() { return !cf_->data().AccessToken.empty(); }
// Accepts a comparison result of 0 or 1, with version as the first operand; any other result gives
// false.
bool CoreConfig::IsMinCliVersion(const std::string& version) {
  int c = CompareVersion(version, MinCliVersion());
  return c == 0 || c == 1;
}
std::string CoreConfig::Locale() {
  return read([](const CirraneConfigData& d) { return d.Locale; });
}
std::string CoreConfig::LoggregatorEndpoint() { return cf_->data().LoggregatorEndPoint; }
std::string CoreConfig::MinCliVersion() {
  return read([](const CirraneConfigData& d) { return d.MinCliVersion; });
}
std::string CoreConfig::MinRecommendedCliVersion() {
  return read([](const CirraneConfigData& d) { return d.MinRecommendedCliVersion; });
}
OrganizationFields CoreConfig::OrganizationFields() { return cf_->data().OrganizationFields; }
// Ignores case and returns the first match; the flag tells a miss from a repository with empty
// fields. The entry is copied, as PluginRepos() returns a temporary list.
std::pair<configuration::PluginRepo, bool> CoreConfig::PluginRepo(const std::string& name) {
  for (const auto& r : PluginRepos()) {
    if (util::equalFold(r.Name, name)) return {r, true};
  }
  return {{}, false};
}
std::vector<PluginRepo> CoreConfig::PluginRepos() {
  return read(
      [](const CirraneConfigData& d) { return d.PluginRepos.value_or(std::vector<configuration::PluginRepo>{}); });
}
std::string CoreConfig::RefreshToken() { return cf_->data().RefreshToken; }
SpaceFields CoreConfig::SpaceFields() { return cf_->data().SpaceFields; }
std::string CoreConfig::Trace() {
  return read([](const CirraneConfigData& d) { return d.Trace; });
}
std::string CoreConfig::UaaEndpoint() { return cf_->data().UaaEndpoint; }
// The user's details are read out of the access token on each call and not stored here, so they
// follow SetAccessToken.
std::string CoreConfig::UserEmail() { return claimsFromAccessToken(AccessToken()).email; }
std::string CoreConfig::UserGuid() { return claimsFromAccessToken(AccessToken()).userId; }
std::string CoreConfig::Username() { return claimsFromAccessToken(AccessToken()).userName; }

void CoreConfig::SetCliInfoEndpoint(const std::string& v) {
  write([&](CirraneConfigData& d) { d.CliInfoEndpoint = v; });
}
void CoreConfig::SetCliDownloadPage(const std::string& v) {
  write([&](CirraneConfigData& d) { d.CliDownloadPage = v; });
}
void CoreConfig::SetCliLatestVersion(const std::string& v) {
  write([&](CirraneConfigData& d) { d.CliLatestVersion = v; });
}
void CoreConfig::SetMinCliVersion(const std::string& v) {
  write([&](CirraneConfigData& d) { d.MinCliVersion = v; });
}
void CoreConfig::SetMinRecommendedCliVersion(const std::string& v) {
  write([&](CirraneConfigData& d) { d.MinRecommendedCliVersion = v; });
}
void CoreConfig::SetLocale(const std::string& v) {
  write([&](CirraneConfigData& d) { d.Locale = v; });
}
void CoreConfig::SetTrace(const std::string& v) {
  write([&](CirraneConfigData& d) { d.Trace = v; });
}
void CoreConfig::SetColorEnabled(const std::string& v) {
  write([&](CirraneConfigData& d) { d.ColorEnabled = v; });
}
void CoreConfig::SetHTTPTimeout(int64_t v) {
  write([&](CirraneConfigData& d) { d.HTTPTimeout = v; });
}
// Appends without looking for an entry of the same name. A second "A" stays hidden from PluginRepo
// until UnSetPluginRepo has removed the first.
void CoreConfig::SetPluginRepo(const configuration::PluginRepo& repo) {
  write([&](CirraneConfigData& d) {
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(repo);
  });
}
void CoreConfig::UnSetPluginRepo(const std::string& name) {
  write([&](CirraneConfigData& d) {
    if (!d.PluginRepos) return;
    std::string wanted = util::toLowerAscii(name);
    for (auto it = d.PluginRepos->begin(); it != d.PluginRepos->end(); ++it) {
      if (util::toLowerAscii(it->Name) == wanted) {
        // Erasing invalidates the iterator, so the loop must end here; later entries of the same
        // name stay.
        d.PluginRepos->erase(it);
        return;
      }
    }
  });
}

void CoreConfig::SetApiEndpoint(const std::string& v) { cf_->setString("Target", v); }
void CoreConfig::SetAuthenticationEndpoint(const std::string& v) { cf_->setString("AuthorizationEndpoint", v); }
// The key is the file's spelling, with a capital P in "EndPoint", and decodeSession binds exactly
// that. Under another spelling the value would be saved while LoggregatorEndpoint() kept returning
// the old one.
void CoreConfig::SetLoggregatorEndpoint(const std::string& v) { cf_->setString("LoggregatorEndPoint", v); }
void CoreConfig::SetDopplerEndpoint(const std::string& v) { cf_->setString("DopplerEndPoint", v); }
void CoreConfig::SetUaaEndpoint(const std::string& v) { cf_->setString("UaaEndpoint", v); }
void CoreConfig::SetAccessToken(const std::string& v) { cf_->setString("AccessToken", v); }
void CoreConfig::SetRefreshToken(const std::string& v) { cf_->setString("RefreshToken", v); }
void CoreConfig::SetOrganizationFields(const configuration::OrganizationFields& org) {
  cf_->setOrganizationFields(org);
}
void CoreConfig::SetSpaceFields(const configuration::SpaceFields& space) { cf_->setSpaceFields(space); }
void CoreConfig::ClearSession() { cf_->clearSession(); }

}  // namespace configuration
