/*
 * Checks how CfSession reads and writes the session file in a temporary directory, and which
 * format versions decodeSession accepts. The sessions of a test share one path and one list of
 * reported errors. A test can therefore open a second session on the file to see what was really
 * saved, apart from what the first one holds in memory.
 */
#include "configuration/cf_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using configuration::CfSession;
using testsupport::TempDir;
using Names = std::vector<std::string>;

class CfSessionTest : public ::testing::Test {
 protected:
  std::string path() const { return dir_.at("cf/.cf/config.json"); }
  std::string file() const { return dir_.read("cf/.cf/config.json"); }
  void write(const std::string& content) { dir_.write("cf/.cf/config.json", content); }
  // The handler captures the fixture, so a session must not outlive it.
  CfSession session() {
    return CfSession(path(), [this](const util::Error& e) { errors_.push_back(e.text()); });
  }

  TempDir dir_;
  Names errors_;
};

TEST_F(CfSessionTest, ReadingAMissingFileCreatesNothing) {
  CfSession s = session();
  EXPECT_EQ(s.data().AccessToken, "");
  // Looks at the topmost directory, so not even an empty parent may be left behind by reading.
  EXPECT_FALSE(dir_.exists("cf"));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CfSessionTest, FirstWriteCreatesAPrivateFileOfVersionThree) {
  CfSession s = session();
  s.setString("Target", "https://api.example.test");
  EXPECT_EQ(s.data().Target, "https://api.example.test");
  // The whole text is compared: an indent of two spaces, no newline at the end, and no entries for
  // members that were not set.
  EXPECT_EQ(file(), "{\n  \"ConfigVersion\": 3,\n  \"Target\": \"https://api.example.test\"\n}");
  EXPECT_EQ(dir_.mode("cf/.cf"), 0700u);
  EXPECT_EQ(dir_.mode("cf/.cf/config.json"), 0600u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CfSessionTest, WritesKeepTheKeysTheReaderDoesNotKnow) {
  write(R"({"ConfigVersion":3,"SSHOAuthClient":"ssh-proxy","Target":"https://old","PluginRepos":[{"Name":"x"}]})");
  CfSession s = session();
  s.setString("Target", "https://new");
  s.setString("DopplerEndPoint", "wss://doppler");
  // Target keeps its place and gets the new value, the unknown keys survive with their nested
  // contents, and the key that the file lacked goes to the end.
  EXPECT_EQ(file(),
            "{\n"
            "  \"ConfigVersion\": 3,\n"
            "  \"SSHOAuthClient\": \"ssh-proxy\",\n"
            "  \"Target\": \"https://new\",\n"
            "  \"PluginRepos\": [\n"
            "    {\n"
            "      \"Name\": \"x\"\n"
            "    }\n"
            "  ],\n"
            "  \"DopplerEndPoint\": \"wss://doppler\"\n"
            "}");
  EXPECT_EQ(s.data().LoggregatorEndPoint, "") << "the doppler key is written, not read back";
}

// The values of a file in another format are not ours: writing one value must not make
// the rest of that file (a token, a space) valid.
TEST_F(CfSessionTest, FileOfAnotherVersionStaysEmptyAfterAWrite) {
  write(R"({"ConfigVersion":2,"AccessToken":"bearer old","SpaceFields":{"Guid":"s","Name":"dev"}})");
  CfSession s = session();
  EXPECT_EQ(s.data().AccessToken, "");
  s.setString("Target", "https://api.new");
  EXPECT_EQ(s.data().Target, "https://api.new");
  EXPECT_EQ(s.data().AccessToken, "");
  EXPECT_EQ(s.data().SpaceFields.Name, "");

  // Target can be read back, so the file now counts as version 3. An old token still in it would
  // become valid with it, which is why the raw text is searched too.
  CfSession reread = session();
  EXPECT_EQ(reread.data().Target, "https://api.new");
  EXPECT_EQ(reread.data().AccessToken, "");
  EXPECT_EQ(file().find("bearer old"), std::string::npos) << file();
}

TEST_F(CfSessionTest, RecordWritersAndClearing) {
  write(R"({"ConfigVersion":3,"AccessToken":"bearer t","RefreshToken":"r","Target":"https://api"})");
  CfSession s = session();
  configuration::OrganizationFields org;
  org.Guid = "o";
  org.Name = "acme";
  org.QuotaDefinition.MemoryLimit = 2048;
  s.setOrganizationFields(org);
  s.setSpaceFields({"sp", "dev", true});

  // A new session reads from disk, so these checks fail if a setter changed the memory of the
  // first session without saving.
  CfSession reread = session();
  EXPECT_EQ(reread.data().OrganizationFields.Name, "acme");
  EXPECT_EQ(reread.data().OrganizationFields.QuotaDefinition.MemoryLimit, 2048);
  EXPECT_TRUE(reread.data().SpaceFields.AllowSSH);

  reread.clearSession();
  EXPECT_EQ(reread.data().AccessToken, "");
  CfSession cleared = session();
  EXPECT_EQ(cleared.data().AccessToken, "");
  EXPECT_EQ(cleared.data().RefreshToken, "");
  EXPECT_EQ(cleared.data().SpaceFields.Name, "");
  EXPECT_EQ(cleared.data().OrganizationFields.Guid, "");
  // Target is the one value checked here that has to survive clearing.
  EXPECT_EQ(cleared.data().Target, "https://api");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CfSessionTest, SaveFailureGoesToTheHandlerAndTheValueStays) {
  // A regular file in the directory's place makes the save fail for root as well, which withdrawn
  // permissions would not.
  dir_.write("cf/.cf", "a file where the directory should be");
  CfSession s = session();
  s.setString("Target", "https://api");
  EXPECT_EQ(s.data().Target, "https://api");
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_.back().find("not a directory"), std::string::npos) << errors_.back();
}

TEST(DecodeSessionTest, NeedsFormatVersionThree) {
  struct Case {
    const char* name;
    const char* doc;
    bool ok;
  };
  // The version is compared as a number, so 3.0 is accepted, and a missing version is refused like
  // a wrong one.
  const Case cases[] = {
      {"version 3", R"({"ConfigVersion":3,"Target":"t"})", true},
      {"version 3 written as 3.0", R"({"ConfigVersion":3.0,"Target":"t"})", true},
      {"version 2", R"({"ConfigVersion":2,"Target":"t"})", false},
      {"no version", R"({"Target":"t"})", false},
      {"key in other case", R"({"configversion":3,"target":"t"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::OrderedValue doc;
    ASSERT_FALSE(json::decode(c.doc, doc));
    configuration::SessionData out;
    util::Error err = configuration::decodeSession(doc, out);
    EXPECT_EQ(!err, c.ok) << err.text();
    // A refused document must not leave values behind: Target stays empty although the document
    // has one.
    EXPECT_EQ(out.Target, c.ok ? "t" : "");
  }
}

}  // namespace
