#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "configuration/persistor.h"
#include "json/decode.h"
#include "util/error.h"

namespace plugin {

// The error for a stored value of another kind than the getter reads (Cause::WrongType).
const util::Error& UnExpctedTypeErr();

// The plug-in's own key/value store: "config.json" in the plug-in's directory, keys are
// JSON path expressions. The file is loaded on first use (a missing one is created as
// "{}"); every successful Set writes the whole file back.
class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  virtual util::Result<json::Value> Get(const std::string& key) = 0;
  virtual util::Result<bool> GetBool(const std::string& key) = 0;
  virtual util::Result<bool> GetBoolWithDefault(const std::string& key, bool defaultValue) = 0;
  virtual util::Result<double> GetFloat(const std::string& key) = 0;
  virtual util::Result<double> GetFloatWithDefault(const std::string& key, double defaultValue) = 0;
  virtual util::Result<int64_t> GetInt(const std::string& key) = 0;
  virtual util::Result<int64_t> GetIntWithDefault(const std::string& key, int64_t defaultValue) = 0;
  virtual util::Result<std::string> GetString(const std::string& key) = 0;
  virtual util::Result<std::string> GetStringWithDefault(const std::string& key, const std::string& defaultValue) = 0;
  virtual bool IsNotExist(const util::Error& err) = 0;
  virtual util::Error Set(const std::string& key, const json::Value& value) = 0;
};

// A store over `filePath`; nothing is read until the first operation.
std::unique_ptr<PluginConfig> NewPluginConfig(const std::string& filePath);

}  // namespace plugin
