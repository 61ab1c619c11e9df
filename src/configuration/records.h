#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace configuration {

struct PluginRepo {
  std::string Name;
  std::string Url;
};

// The host tool's own settings file, member order as written.
struct CirraneConfigData {
  std::string CliInfoEndpoint;
  std::string CliDownloadPage;
  std::string CliLatestVersion;
  std::string MinCliVersion;
  std::string MinRecommendedCliVersion;
  // Absent (written as null) until the file or a setter gives a list.
  std::optional<std::vector<PluginRepo>> PluginRepos;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;
};

struct QuotaFields {
  std::string Guid;
  std::string Name;
  int64_t MemoryLimit = 0;
  int64_t InstanceMemoryLimit = 0;
  int64_t RoutesLimit = 0;
  int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
};

struct OrganizationFields {
  std::string Guid;
  std::string Name;
  QuotaFields QuotaDefinition;
};

struct SpaceFields {
  std::string Guid;
  std::string Name;
  bool AllowSSH = false;
};

}  // namespace configuration
