#include "vpn/endpoint.h"

#include <optional>

#include "configuration/record_binding.h"
#include "i18n/catalogue.h"
#include "net/url.h"
#include "platform/files.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "vpn/records.h"
#include "vpn/request_trace.h"

namespace vpn {
namespace {

constexpr const char* kServiceHostPrefix = "vpn-";
constexpr const char* kServiceHostLabel = "vpn";

std::string dropOneTrailingSlash(std::string value) {
  if (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

// The content of the local host configuration file when it may be used. The checks are
// made on the open descriptor, so they hold for the very file that is read: no one can
// swap the file between the check and the read. A missing or unreadable file gives
// nothing, silently; a refused one gives nothing and one line on standard error.
std::optional<std::string> localHostConfigContent(const std::string& path, terminal::OutputStream& standardError) {
  auto refuse = [&path, &standardError](const std::string& reason) {
    standardError.write("Ignoring " + path + ": " + reason + ".\n");
    return std::nullopt;
  };
  auto file = platform::ReadableFile::open(path, platform::LinkRule::Refuse);
  if (file.err) {
    if (file.err.cause() == util::Cause::LinkRefused) return refuse("it is a symbolic link");
    return std::nullopt;
  }
  // The file lies in a directory every local user can write and it redirects requests
  // that carry the bearer token, so it counts only when it is a regular file of our own
  // that nobody else can change.
  std::string refusal = platform::privateFileRefusal(file.value.info());
  if (!refusal.empty()) return refuse(refusal);
  auto content = file.value.readAll();
  if (content.err) return std::nullopt;
  return std::move(content.value);
}

}  // namespace

std::string getCfEnvVarName(const std::string& name) {
  return "CF_" + util::toUpperAscii(util::replaceAll("vpn", "-", "_")) + "_" + util::toUpperAscii(name);
}

util::Result<std::string> calculatedServiceEndpoint(const util::Environment& environment,
                                                    plugin::PluginContext& session) {
  std::string value = environment.get(getCfEnvVarName("ENDPOINT"));
  if (!value.empty()) {
    auto parsed = net::parseUrl(value);
    if (parsed.err) return {{}, util::Error(hideUrlPassword(parsed.err.text(), value))};
    if (parsed.value.scheme == "http" || parsed.value.scheme == "https") return {value, {}};
    return {{}, util::Error(i18n::T("Invalid URL: {{.URL}}", {{"URL", net::hideUserPassword(value, kHiddenValue)}}))};
  }
  std::string api = session.ApiEndpoint();
  size_t dot = api.find('.');
  std::string domain = dot == std::string::npos ? api : api.substr(dot + 1);
  return {"https://" + std::string(kServiceHostLabel) + "." + domain, {}};
}

util::Result<std::string> serviceBaseUrl(const CommandLine& commandLine, const util::Environment& environment,
                                         plugin::PluginContext& session, const std::string& localHostConfigPath,
                                         terminal::OutputStream& standardError) {
  // A place the user names wins over every configured or derived one.
  if (commandLine.serviceEndpointGiven) return {dropOneTrailingSlash(commandLine.serviceEndpoint), {}};
  std::string fromEnv = environment.get(getCfEnvVarName("ENDPOINT"));
  if (!fromEnv.empty()) return {dropOneTrailingSlash(fromEnv), {}};

  if (auto content = localHostConfigContent(localHostConfigPath, standardError)) {
    configType config = decodeConfigType(*content);
    if (!config.ApiUrl.empty()) {
      standardError.write("using custom api url:  " + net::hideUserPassword(config.ApiUrl, kHiddenValue) + "\n");
      return {config.ApiUrl, {}};
    }
  }

  std::string api = session.ApiEndpoint();
  if (api.size() >= 8 && util::startsWith(api, "https://")) api = api.substr(8);
  return {"https://" + std::string(kServiceHostPrefix) + api + ":443", {}};
}

}  // namespace vpn
