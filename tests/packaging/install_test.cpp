// `cmake --install` of this build into a temporary prefix, as a newcomer or a packager
// runs it: what lands where, and that the plug-in arrives stripped and still works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/plugin_env.h"

namespace {

// Installs the build once into a temporary prefix and checks the tree that results. The suite
// set-up keeps the prefix, the command's output and whether it ended with status 0 in static
// members, and SetUp stops a case at once, showing that output, when the install did not succeed.
// The cases then look at file modes, at the installed program and at the unpacked manual page,
// measuring the last two against the build's own copies.
class InstallTest : public ::testing::Test {
 protected:
  // One install serves every case. Naming the component keeps the build's own
  // install_manifest.txt (which lists a user's real install) as it is.
  static void SetUpTestSuite() {
    prefix = testsupport::makeTempDir();
    auto result = testsupport::runProcess(
        testsupport::cmakeCommand(),
        {"--install", testsupport::buildDirectory(), "--prefix", prefix, "--component", "Unspecified"},
        {{"PATH", "/usr/bin:/bin"}, {"LANG", "C"}});
    // Both streams are kept, since a failed install may explain itself on either one.
    installOutput = result.out + result.err;
    installed = result.status == 0;
  }
  static void TearDownTestSuite() {
    // With an error code given, remove_all reports trouble there instead of throwing, so a folder
    // left behind does not fail the suite.
    std::error_code ignored;
    std::filesystem::remove_all(prefix, ignored);
  }
  void SetUp() override { ASSERT_TRUE(installed) << installOutput; }

  // Gives the permission bits together with set-user-ID, set-group-ID and sticky. A file that
  // cannot be examined gives 0, which matches neither 0755 nor 0644, so a missing file fails the
  // comparison without a check of its own.
  static unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
  }

  static inline std::string prefix;
  static inline std::string installOutput;
  static inline bool installed = false;
};

TEST_F(InstallTest, PutsThePluginItsManualPageAndItsDocumentsInPlace) {
  const struct {
    const char* path;
    unsigned mode;
  } expected[] = {
      {"/bin/cirrane-vpn", 0755},
      {"/share/man/man1/cirrane-vpn.1.gz", 0644},
      {"/share/doc/cirrane-vpn/copyright", 0644},
      {"/share/doc/cirrane-vpn/changelog.gz", 0644},
  };
  for (const auto& file : expected) {
    EXPECT_EQ(modeOf(prefix + file.path), file.mode) << file.path;
  }
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this line.
  EXPECT_EQ(testsupport::readFile(prefix + "/share/doc/cirrane-vpn/copyright")
                .rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u)
      << "the machine-readable format";
}

TEST_F(InstallTest, ThePluginIsInstalledStrippedAndStillAnswers) {
  const std::string installed = prefix + "/bin/cirrane-vpn";
  auto sections = testsupport::runProcess("/usr/bin/readelf", {"-S", "--wide", installed}, {{"LANG", "C"}});
  ASSERT_EQ(sections.status, 0) << sections.err;
  EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << "no debugging information";
  EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << "no symbol table";
  EXPECT_LT(std::filesystem::file_size(installed), std::filesystem::file_size(testsupport::pluginExecutable()));

  testsupport::PluginEnv world;
  auto answer = testsupport::runProcess(installed, {"SendMetadata"}, world.env);
  EXPECT_EQ(answer.status, 0) << answer.err;
  EXPECT_EQ(answer.out.rfind("{\"Name\":\"vpn\"", 0), 0u) << answer.out.substr(0, 80);
}

TEST_F(InstallTest, TheInstalledManualPageIsTheGeneratedOne) {
  auto unpacked =
      testsupport::runProcess("/bin/gzip", {"-dc", prefix + "/share/man/man1/cirrane-vpn.1.gz"}, {{"LANG", "C"}});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_EQ(unpacked.out, testsupport::readFile(testsupport::manualPage()));
}

}  // namespace
