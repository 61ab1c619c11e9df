// Saves that fail part-way and saves that race. The writers run in forked children, so
// a child can be given a file-size limit, or be killed by it, without touching the test
// process; the parent then looks at what is left on disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "configuration/cf_session.h"
#include "configuration/core_config.h"
#include "json/decode.h"
#include "plugin/plugin_config.h"
#include "support/temp_dir.h"
#include "terminal/ui.h"
#include "util/environment.h"

namespace {

using testsupport::TempDir;
using Names = std::vector<std::string>;

// For a host configuration at `path`: CF_HOME names the same folder, so that the whole
// core configuration stays inside the test's directory.
util::Environment sessionBeside(const std::string& path) {
  util::Environment environment;
  environment.set("CF_HOME", std::filesystem::path(path).parent_path().string());
  return environment;
}

// Runs `body` in a child process and returns its wait status. The child may write at
// most `fileSizeLimit` bytes into any one file; past that it is killed by SIGXFSZ, or,
// with `ignoreSizeSignal`, its write fails with EFBIG. It leaves no core file behind.
int runInChild(rlim_t fileSizeLimit, bool ignoreSizeSignal, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rlimit size{fileSizeLimit, fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    if (ignoreSizeSignal) std::signal(SIGXFSZ, SIG_IGN);
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// One of the files the plug-in saves, with a way to save it with a large new value.
// `save` returns 3 when the writer reported a failure, 0 when it reported none.
struct Writer {
  std::string label;
  std::string file;
  std::string previous;
  std::function<int(const std::string& path, const std::string& bigValue)> save;
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.label; }

const std::string kHostFile = R"({
  "CliInfoEndpoint": "",
  "CliDownloadPage": "",
  "CliLatestVersion": "",
  "MinCliVersion": "",
  "MinRecommendedCliVersion": "",
  "PluginRepos": [],
  "Locale": "fr_FR",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 0
})";

std::vector<Writer> writers() {
  return {
      {"host_configuration", "config.json", kHostFile,
       [](const std::string& path, const std::string& big) {
         bool failed = false;
         auto config = configuration::NewCoreConfigFromPath(
             path, [&](const util::Error&) { failed = true; }, sessionBeside(path));
         config->SetLocale(big);
         return failed ? 3 : 0;
       }},
      {"plugin_store", "store.json", R"({"kept": {"value": 1}})",
       [](const std::string& path, const std::string& big) {
         auto store = plugin::NewPluginConfig(path);
         return store->Set("filler", json::Value(big)) ? 3 : 0;
       }},
      {"cloud_session", "session.json",
       R"({"ConfigVersion": 3, "Target": "https://api.example.test", "AccessToken": "bearer a.b.c"})",
       [](const std::string& path, const std::string& big) {
         bool failed = false;
         configuration::CfSession session(path, [&](const util::Error&) { failed = true; });
         session.setString("RefreshToken", big);
         return failed ? 3 : 0;
       }},
  };
}

class InterruptedSave : public ::testing::TestWithParam<Writer> {
 protected:
  TempDir dir_;
};

// The limit lets the old file be read and a temporary file be started, but not finished.
constexpr rlim_t kLimit = 4096;
const std::string kBigValue(64 * 1024, 'v');

TEST_P(InterruptedSave, FailedWriteKeepsThePreviousFileAndCleansUp) {
  const Writer& w = GetParam();
  dir_.write(w.file, w.previous);
  int status = runInChild(kLimit, true, [&] { return w.save(dir_.at(w.file), kBigValue); });
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed save must be reported";
  EXPECT_EQ(dir_.read(w.file), w.previous);
  EXPECT_EQ(dir_.list(), Names{w.file}) << "no temporary file is left behind";
}

TEST_P(InterruptedSave, ProcessKilledMidWriteKeepsThePreviousFile) {
  const Writer& w = GetParam();
  dir_.write(w.file, w.previous);
  int status = runInChild(kLimit, false, [&] { return w.save(dir_.at(w.file), kBigValue); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(dir_.read(w.file), w.previous);
  json::Value doc;
  EXPECT_FALSE(json::decode(dir_.read(w.file), doc));
}

TEST_P(InterruptedSave, SaveWithinTheLimitGoesThrough) {
  // The same writer and limit with a small value: the limit itself is not what fails.
  const Writer& w = GetParam();
  dir_.write(w.file, w.previous);
  int status = runInChild(kLimit, true, [&] { return w.save(dir_.at(w.file), "small"); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(dir_.read(w.file), w.previous);
  EXPECT_NE(dir_.read(w.file).find("\"small\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, InterruptedSave, ::testing::ValuesIn(writers()),
                         [](const auto& info) { return info.param.label; });

// Several processes that find no host configuration at the same moment each create it;
// whichever rename comes last wins, and the file is always one whole document.
TEST(RacingCreation, TwoProcessesLeaveOneValidHostConfiguration) {
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    const std::string path = dir.at("home/.cirrane/config.json");
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 2; ++k) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::close(gate[1]);
        char go;
        (void)!::read(gate[0], &go, 1);  // returns when the parent closes its end
        bool failed = false;
        auto config = configuration::NewCoreConfigFromPath(
            path, [&](const util::Error&) { failed = true; }, sessionBeside(path));
        config->Locale();
        ::_exit(failed ? 3 : 0);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    json::OrderedValue doc;
    ASSERT_FALSE(json::decode(dir.read("home/.cirrane/config.json"), doc)) << "round " << round;
    configuration::CirraneConfigData data;
    EXPECT_FALSE(configuration::decodeCirraneConfig(doc, data));
    ASSERT_TRUE(data.PluginRepos.has_value());
    EXPECT_EQ(data.PluginRepos->size(), 1u);
    EXPECT_EQ(dir.list("home/.cirrane"), Names{"config.json"}) << "round " << round;
  }
}

}  // namespace
