#include "plugin/plugin_config.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "json/jsonpath.h"
#include "util/abort.h"
#include "util/format.h"

namespace plugin {

const util::Error& UnExpctedTypeErr() {
  static const util::Error err("unexpected type", util::Cause::WrongType);
  return err;
}

namespace {

// Nesting depth counted the way the decoder counts it (the top-level object is level 1),
// without recursion.
int depthOf(const json::Value& v) {
  if (!v.is_structured()) return 0;
  int deepest = 0;
  std::vector<std::pair<const json::Value*, int>> todo{{&v, 1}};
  while (!todo.empty()) {
    auto [cur, depth] = todo.back();
    todo.pop_back();
    if (depth > deepest) deepest = depth;
    for (const auto& child : *cur) {
      if (child.is_structured()) todo.emplace_back(&child, depth + 1);
    }
  }
  return deepest;
}

// The name a JSON decoder gives the kind of a value it cannot store in a map.
const char* kindName(const json::Value& v) {
  if (v.is_array()) return "array";
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  return "number";
}

// A whole number within the signed 64-bit range, whether held as an integer (placed by
// Set in this process) or as a double (every number read from the file).
std::optional<int64_t> wholeNumber(const json::Value& v) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 2^63 is exact as a double; anything from there on, or below -2^63, does not fit.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

class pluginConfigImpl : public PluginConfig {
 public:
  explicit pluginConfigImpl(std::string filePath) : data(json::Value::object()), persistor(std::move(filePath)) {}

  util::Result<json::Value> Get(const std::string& key) override {
    firstUse();
    auto found = json::Get(data, key);
    if (found.err) {
      return {{}, util::Error(util::Sprintf("Failed to get the value of '%s' - %v", {key, found.err.text()}))};
    }
    return found;
  }

  util::Result<json::Value> GetWithDefault(const std::string& key, const json::Value& defaultValue) {
    auto found = Get(key);
    if (found.err) return {defaultValue, found.err};
    return found;
  }

  util::Result<std::string> GetString(const std::string& key) override { return GetStringWithDefault(key, ""); }
  util::Result<std::string> GetStringWithDefault(const std::string& key, const std::string& defaultValue) override {
    return typed<std::string>(key, defaultValue, [](const json::Value& v) -> std::optional<std::string> {
      if (!v.is_string()) return std::nullopt;
      return v.get<std::string>();
    });
  }

  util::Result<bool> GetBool(const std::string& key) override { return GetBoolWithDefault(key, false); }
  util::Result<bool> GetBoolWithDefault(const std::string& key, bool defaultValue) override {
    return typed<bool>(key, defaultValue, [](const json::Value& v) -> std::optional<bool> {
      if (!v.is_boolean()) return std::nullopt;
      return v.get<bool>();
    });
  }

  util::Result<double> GetFloat(const std::string& key) override { return GetFloatWithDefault(key, 0); }
  util::Result<double> GetFloatWithDefault(const std::string& key, double defaultValue) override {
    return typed<double>(key, defaultValue, [](const json::Value& v) -> std::optional<double> {
      if (!v.is_number()) return std::nullopt;
      return v.get<double>();
    });
  }

  util::Result<int64_t> GetInt(const std::string& key) override { return GetIntWithDefault(key, 0); }
  util::Result<int64_t> GetIntWithDefault(const std::string& key, int64_t defaultValue) override {
    return typed<int64_t>(key, defaultValue, wholeNumber);
  }

  bool IsNotExist(const util::Error& err) override { return err.cause() == util::Cause::NotFound; }

  util::Error Set(const std::string& key, const json::Value& value) override {
    firstUse();
    // A file nested deeper than the decoder accepts could never be loaded again. The
    // value lands inside an existing container, so the new depth is at most the sum of
    // both; only when that sum is too much is the old content kept aside to restore.
    std::optional<json::Value> previous;
    if (depthOf(data) + depthOf(value) > json::kMaxDepth) previous = data;
    util::Error err = json::Set(data, key, value);
    if (!err && previous && depthOf(data) > json::kMaxDepth) {
      data = std::move(*previous);
      err = util::Error("exceeded max depth");
    }
    if (!err) err = persistor.Save(data);
    if (err) return util::Error(util::Sprintf("Failed to set the value of '%s' -  %v", {key, err.text()}));
    return {};
  }

 private:
  template <typename T, typename Pick>
  util::Result<T> typed(const std::string& key, T defaultValue, Pick pick) {
    auto found = Get(key);
    if (found.err) return {std::move(defaultValue), found.err};
    std::optional<T> picked = pick(found.value);
    if (!picked) return {std::move(defaultValue), UnExpctedTypeErr()};
    return {std::move(*picked), {}};
  }

  // Loads the file once. A failed load ends the run, and it ends every later attempt to
  // use the store the same way: the error is kept rather than thrown inside the
  // once-guard, so the guard never has to recover from an exception.
  void firstUse() {
    std::call_once(initOnce, [this] { loadErr = load(); });
    if (loadErr) throw util::CommandAbort(loadErr.text());
  }

  util::Error load() {
    json::Value loaded;
    util::Error err = persistor.Load(loaded);
    if (err.cause() == util::Cause::NotFound) return persistor.Save(data);  // creates "{}" and its directory
    if (err) return err;
    if (loaded.is_null()) return {};
    if (!loaded.is_object()) {
      return util::Error(std::string("cannot decode ") + kindName(loaded) + " as a map of settings");
    }
    data = std::move(loaded);
    return {};
  }

  std::once_flag initOnce;
  json::Value data;
  configuration::DiskPersistor persistor;
  util::Error loadErr;
};

}  // namespace

std::unique_ptr<PluginConfig> NewPluginConfig(const std::string& filePath) {
  return std::make_unique<pluginConfigImpl>(filePath);
}

}  // namespace plugin
