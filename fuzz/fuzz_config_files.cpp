// The files other programs write and the plug-in reads: the host's settings file, the
// cloud session file, the plug-in's own store, the local host configuration file, and
// the error body of a failing answer. Each run hands the same bytes to every reader,
// both as decoded text and as a real file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "configuration/cf_session.h"
#include "configuration/core_config.h"
#include "configuration/persistor.h"
#include "fuzz_input.h"
#include "json/decode.h"
#include "json/encode.h"
#include "platform/files.h"
#include "plugin/plugin_config.h"
#include "terminal/ui.h"
#include "util/environment.h"
#include "vpn/records.h"

namespace {

std::string scratchDir;

bool sameData(const configuration::CirraneConfigData& a, const configuration::CirraneConfigData& b) {
  auto sameRepos = [](const auto& x, const auto& y) {
    if (x.has_value() != y.has_value()) return false;
    if (!x) return true;
    if (x->size() != y->size()) return false;
    for (size_t k = 0; k < x->size(); ++k) {
      if ((*x)[k].Name != (*y)[k].Name || (*x)[k].Url != (*y)[k].Url) return false;
    }
    return true;
  };
  return a.CliInfoEndpoint == b.CliInfoEndpoint && a.CliDownloadPage == b.CliDownloadPage &&
         a.CliLatestVersion == b.CliLatestVersion && a.MinCliVersion == b.MinCliVersion &&
         a.MinRecommendedCliVersion == b.MinRecommendedCliVersion && sameRepos(a.PluginRepos, b.PluginRepos) &&
         a.Locale == b.Locale && a.Trace == b.Trace && a.ColorEnabled == b.ColorEnabled &&
         a.HTTPTimeout == b.HTTPTimeout;
}

void writeInput(const std::string& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fuzzing::propertyFailed("cannot write the scratch file", path);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void removeScratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratchDir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/cirrane-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) fuzzing::propertyFailed("mkdtemp");
  scratchDir = tmpl;
  std::filesystem::create_directories(scratchDir + "/plugin");
  std::atexit(removeScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzzing::asText(data, size);

  // Decoded text: the host settings survive being written back and read again.
  json::OrderedValue doc;
  if (!json::decode(text, doc)) {
    configuration::CirraneConfigData settings;
    if (!configuration::decodeCirraneConfig(doc, settings)) {
      std::string written = json::encodeIndented(configuration::encodeCirraneConfig(settings));
      json::OrderedValue reread;
      fuzzing::check(!json::decode(written, reread), "written settings do not decode", written);
      configuration::CirraneConfigData again;
      fuzzing::check(!configuration::decodeCirraneConfig(reread, again), "written settings do not bind", written);
      fuzzing::check(sameData(settings, again), "settings changed on the way through a file", written);
    }
    configuration::SessionData session;
    configuration::decodeSession(doc, session);
    json::encodeIndented(doc);
  }
  vpn::decodeConfigType(text);
  vpn::decodeUpdateServerError(text);

  // The same bytes as files, through the readers the plug-in uses.
  const std::string hostFile = scratchDir + "/config.json";
  const std::string sessionFile = scratchDir + "/session.json";
  const std::string storeFile = scratchDir + "/plugin/config.json";
  writeInput(hostFile, text);
  writeInput(sessionFile, text);
  writeInput(storeFile, text);

  util::Environment environment;
  environment.set("CF_HOME", scratchDir);
  auto host = configuration::NewCoreConfigFromPath(
      hostFile, [](const util::Error&) {}, environment);
  host->Locale();
  host->PluginRepos();
  host->HTTPTimeout();

  configuration::CfSession cf(sessionFile, [](const util::Error&) {});
  cf.data();

  auto store = plugin::NewPluginConfig(storeFile);
  try {
    store->GetString("name");
    store->GetIntWithDefault("a.b", 7);
    store->GetBool("items[0].on");
    store->GetFloat("items.value");
    store->Get("");
    // A store that loaded takes a change and reads back as a document again.
    if (!store->Set("fuzz", json::Value("value"))) {
      auto saved = platform::readWholeFile(storeFile);
      json::Value reread;
      fuzzing::check(!saved.err && !json::decode(saved.value, reread) && reread.is_object(),
                     "a saved store does not read back", saved.value);
    }
  } catch (const util::CommandAbort&) {
    // A store that does not load ends the command; nothing else may escape.
  }
  return 0;
}
