// The local host configuration file: when it names the service address, and when it is
// ignored and why.
#include "vpn/endpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "plugin/plugin_context.h"
#include "support/temp_dir.h"
#include "support/waiting_fifo.h"
#include "terminal/output.h"
#include "util/environment.h"

namespace {

using testsupport::TempDir;

constexpr const char* kDerived = "https://vpn-api.example.test:443";
constexpr const char* kOverride = "https://override.test:8443";

// A command whose session targets api.example.test and whose local host configuration
// file lives in a temporary directory.
class LocalHostConfigTest : public ::testing::Test {
 protected:
  LocalHostConfigTest() {
    environment_.set("HOME", dir_.at("home"));
    environment_.set("CIRRANE_HOME", dir_.at("home"));
    environment_.set("CF_HOME", dir_.at("home"));
    dir_.write("home/.cf/config.json", R"({"ConfigVersion":3,"Target":"https://api.example.test"})");
    context_ = plugin::NewPluginContext("vpn", environment_);
  }

  std::string path() const { return dir_.at("hostconfig.json"); }

  // A file naming the override, with exactly these permissions.
  void writeOverride(const std::string& relative, mode_t mode) const {
    dir_.write(relative, std::string(R"({"api_url":")") + kOverride + "\"}");
    ASSERT_EQ(::chmod(dir_.at(relative).c_str(), mode), 0);
  }

  struct Outcome {
    std::string baseUrl;
    std::string err;
  };
  Outcome baseUrl() {
    terminal::StringOutput err;
    auto url = vpn::serviceBaseUrl(vpn::CommandLine{}, environment_, *context_, path(), err);
    Outcome out{url.value, err.text()};
    EXPECT_FALSE(url.err) << url.err.text();
    return out;
  }

  TempDir dir_;
  util::Environment environment_;  // the home folders; no CF_VPN_ENDPOINT
  std::unique_ptr<plugin::PluginContext> context_;
};

TEST_F(LocalHostConfigTest, OwnPrivateRegularFileNamesTheAddress) {
  for (mode_t mode : {0600, 0644, 0400}) {
    SCOPED_TRACE(mode);
    writeOverride("hostconfig.json", mode);
    Outcome out = baseUrl();
    EXPECT_EQ(out.baseUrl, kOverride);
    EXPECT_EQ(out.err, std::string("using custom api url:  ") + kOverride + "\n");
  }
}

TEST_F(LocalHostConfigTest, MissingFileIsSilent) {
  Outcome out = baseUrl();
  EXPECT_EQ(out.baseUrl, kDerived);
  EXPECT_EQ(out.err, "");
}

// A file that is there but may not redirect requests carrying the token: the derived
// address is used and one line says why.
TEST_F(LocalHostConfigTest, RefusedFilesAreIgnoredWithTheReason) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"link to a good file",
       [this] {
         writeOverride("good.json", 0600);
         ASSERT_EQ(::symlink(dir_.at("good.json").c_str(), path().c_str()), 0);
       },
       "it is a symbolic link"},
      {"dangling link", [this] { ASSERT_EQ(::symlink(dir_.at("gone").c_str(), path().c_str()), 0); },
       "it is a symbolic link"},
      {"directory", [this] { ASSERT_EQ(::mkdir(path().c_str(), 0700), 0); }, "it is not a regular file"},
      {"group-writable", [this] { writeOverride("hostconfig.json", 0620); }, "it is writable by other users"},
      {"writable by others", [this] { writeOverride("hostconfig.json", 0602); }, "it is writable by other users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(path().c_str());
    ::rmdir(path().c_str());
    c.make();
    Outcome out = baseUrl();
    EXPECT_EQ(out.baseUrl, kDerived);
    EXPECT_EQ(out.err, "Ignoring " + path() + ": " + c.reason + ".\n");
  }
}

TEST_F(LocalHostConfigTest, FileOfAnotherUserIsIgnoredWithTheReason) {
  if (!testsupport::runningAsRoot()) GTEST_SKIP() << "only root can give a file away";
  writeOverride("hostconfig.json", 0600);
  ASSERT_EQ(::chown(path().c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
  Outcome out = baseUrl();
  EXPECT_EQ(out.baseUrl, kDerived);
  EXPECT_EQ(out.err, "Ignoring " + path() + ": it is not owned by the current user.\n");
}

// Opening the FIFO must not wait for a writer.
TEST_F(LocalHostConfigTest, FifoIsIgnoredWithoutWaiting) {
  testsupport::WaitingFifo fifo(path());
  Outcome out = baseUrl();
  EXPECT_EQ(out.baseUrl, kDerived);
  EXPECT_EQ(out.err, "Ignoring " + path() + ": it is not a regular file.\n");
}

// A file too large to read counts as unreadable: no override, nothing said.
TEST_F(LocalHostConfigTest, OversizedFileIsUnreadable) {
  writeOverride("hostconfig.json", 0600);
  ASSERT_EQ(::truncate(path().c_str(), off_t{17} << 20), 0);
  Outcome out = baseUrl();
  EXPECT_EQ(out.baseUrl, kDerived);
  EXPECT_EQ(out.err, "");
}

}  // namespace
