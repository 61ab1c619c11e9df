#pragma once

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "configuration/persistor.h"
#include "configuration/records.h"
#include "util/error.h"

namespace configuration {

using ErrorHandler = std::function<void(const util::Error&)>;

// The values of the cloud session file that the plug-in reads.
struct SessionData {
  std::string Target;
  std::string ApiVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndPoint;
  std::string UaaEndpoint;
  std::string AccessToken;
  std::string RefreshToken;
  configuration::OrganizationFields OrganizationFields;
  configuration::SpaceFields SpaceFields;
};

// Reads the cloud session file once, on first use. A missing file, a file of another
// format version or one that does not decode reads as an empty session; a file that
// exists but cannot be read goes to the error handler. Writers change the loaded copy
// and save the whole file, keeping the keys this reader does not know.
class CfSession {
 public:
  CfSession(std::string path, ErrorHandler onError);

  SessionData data();

  void setString(const std::string& key, const std::string& value);
  void setOrganizationFields(const configuration::OrganizationFields& org);
  void setSpaceFields(const configuration::SpaceFields& space);
  void clearSession();

 private:
  void ensureLoaded();
  void save();

  std::string path_;
  ErrorHandler onError_;
  std::shared_mutex lock_;
  std::mutex loadLock_;
  bool loaded_ = false;
  json::OrderedValue raw_;  // the file's whole content, for saving it back
  SessionData data_;
};

util::Error decodeSession(const json::OrderedValue& doc, SessionData& out);
json::OrderedValue encodeOrganization(const configuration::OrganizationFields& org);
json::OrderedValue encodeSpace(const configuration::SpaceFields& space);

}  // namespace configuration
