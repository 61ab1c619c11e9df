/*
 * Each test points a DiskPersistor at a path in a temporary directory, calls Save or Load, then
 * checks the returned error and what is on disk: bytes, permission bits and directory listings. An
 * error is true on failure, so ASSERT_FALSE around a call means that it succeeded. Listings are
 * compared whole, so a leftover temporary file fails the test. Where a test changes the umask, a
 * mode or a process limit around a Save, it restores it before checking that Save's result, so a
 * failed assertion cannot carry the change further.
 */
#include "configuration/persistor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/json_text.h"
#include "support/temp_dir.h"

namespace {

using configuration::DiskPersistor;
using testsupport::TempDir;
using Names = std::vector<std::string>;

using testsupport::parseJson;

class PersistorTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for every test, so each one works with its own TempDir
  // object.
  TempDir dir_;
};

TEST_F(PersistorTest, LoadOfMissingFileIsNotExistAndLeavesTheTarget) {
  const std::string path = dir_.at("missing/config.json");
  // The target starts with a member, so a Load that cleared it before failing would show in the
  // comparison below.
  json::Value target = parseJson(R"({"keep":1})");
  util::Error err = DiskPersistor(path).Load(target);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.cause(), util::Cause::NotFound);
  EXPECT_EQ(err.text(), "open " + path + ": no such file or directory");
  EXPECT_EQ(target, parseJson(R"({"keep":1})"));
  EXPECT_FALSE(dir_.exists("missing")) << "loading creates nothing";
}

TEST_F(PersistorTest, LoadOfBadContentReturnsTheDecoderError) {
  struct Case {
    const char* name;
    const char* content;
    const char* want;
  };
  // The second text stops right after the colon, so the decoder runs out of input; the third fails
  // at its first byte, hence the 'k'. The decoder's text comes back without the path, unlike
  // errors from opening or reading.
  const Case cases[] = {
      {"empty file", "", "unexpected end of JSON input"},
      {"cut off", R"({"a":)", "unexpected end of JSON input"},
      {"not JSON", "key=value", "invalid character 'k' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("config.json", c.content);
    json::OrderedValue target = "unchanged";
    util::Error err = DiskPersistor(dir_.at("config.json")).Load(target);
    ASSERT_TRUE(err);
    EXPECT_NE(err.cause(), util::Cause::NotFound);
    EXPECT_EQ(err.text(), c.want);
    EXPECT_EQ(target, json::OrderedValue("unchanged"));
  }
}

TEST_F(PersistorTest, LoadOfADirectoryFails) {
  ::mkdir(dir_.at("adir").c_str(), 0700);
  json::Value target;
  util::Error err = DiskPersistor(dir_.at("adir")).Load(target);
  ASSERT_TRUE(err);
  EXPECT_NE(err.cause(), util::Cause::NotFound);
  // Opening a directory for reading succeeds and only the read fails, so the message starts with
  // "read", not "open".
  EXPECT_EQ(err.text(), "read " + dir_.at("adir") + ": is a directory");
}

TEST_F(PersistorTest, LoadOfUnreadableFileIsAPermissionError) {
  if (testsupport::runningAsRoot()) GTEST_SKIP() << "root reads files whatever their permissions";
  dir_.write("config.json", "{}");
  ::chmod(dir_.at("config.json").c_str(), 0);
  json::Value target;
  util::Error err = DiskPersistor(dir_.at("config.json")).Load(target);
  ASSERT_TRUE(err);
  EXPECT_NE(err.cause(), util::Cause::NotFound);
  EXPECT_EQ(err.text(), "open " + dir_.at("config.json") + ": permission denied");
}

TEST_F(PersistorTest, SaveCreatesMissingDirectoriesPrivately) {
  const std::string path = dir_.at("a/b/c/config.json");
  ASSERT_FALSE(DiskPersistor(path).Save(parseJson(R"({"k":"v"})")));
  // Every created level is checked, since a mode applied to the innermost directory alone would
  // leave its parents more open.
  EXPECT_EQ(dir_.mode("a"), 0700u);
  EXPECT_EQ(dir_.mode("a/b"), 0700u);
  EXPECT_EQ(dir_.mode("a/b/c"), 0700u);
  EXPECT_EQ(dir_.mode("a/b/c/config.json"), 0600u);
  EXPECT_EQ(dir_.read("a/b/c/config.json"), "{\n  \"k\": \"v\"\n}");
}

TEST_F(PersistorTest, NewFileIsPrivateWhateverTheUmask) {
  // A zero umask takes no bits away, so the modes below are the ones Save itself sets. Under 077
  // even a file created with 0666 would come out as 0600 and the test would prove nothing.
  mode_t old = ::umask(0);
  util::Error err = DiskPersistor(dir_.at("d/config.json")).Save(parseJson("{}"));
  ::umask(old);
  ASSERT_FALSE(err) << err.text();
  EXPECT_EQ(dir_.mode("d"), 0700u);
  EXPECT_EQ(dir_.mode("d/config.json"), 0600u);
}

TEST_F(PersistorTest, ExistingFileKeepsItsPermissions) {
  // A file with mode 0400 cannot be opened for writing by an ordinary owner, yet Save must
  // succeed, which replacing the directory entry allows. It comes last, so no later round has to
  // rewrite a read-only file.
  for (mode_t mode : {0644u, 0640u, 0400u}) {
    SCOPED_TRACE(mode);
    dir_.write("config.json", "{\"old\": true, \"padding\": \"make the old file longer than the new one\"}");
    ::chmod(dir_.at("config.json").c_str(), mode);
    ASSERT_FALSE(DiskPersistor(dir_.at("config.json")).Save(parseJson(R"({"new":1})")));
    EXPECT_EQ(dir_.mode("config.json"), mode);
    EXPECT_EQ(dir_.read("config.json"), "{\n  \"new\": 1\n}");
  }
}

TEST_F(PersistorTest, SavedBytesAreSortedIndentedEscapedWithoutFinalLineEnd) {
  json::Value doc = json::Value::object();
  doc["zeta"] = "<b> & </b>";
  doc["alpha"] = json::Value::array({1, 2.5, nullptr});
  doc["Mid"] = json::Value::object();
  doc["empty"] = json::Value::array();
  ASSERT_FALSE(DiskPersistor(dir_.at("config.json")).Save(doc));
  EXPECT_EQ(dir_.read("config.json"),
            "{\n"
            "  \"Mid\": {},\n"
            "  \"alpha\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"zeta\": \"\\u003cb\\u003e \\u0026 \\u003c/b\\u003e\"\n"
            "}");
}

TEST_F(PersistorTest, OrderedDocumentKeepsItsMemberOrder) {
  json::OrderedValue doc = json::OrderedValue::object();
  doc["Name"] = "x";
  doc["Url"] = "y";
  doc["A"] = 0;
  ASSERT_FALSE(DiskPersistor(dir_.at("config.json")).Save(doc));
  // Sorting would have put "A" first; here it stays last, as inserted.
  EXPECT_EQ(dir_.read("config.json"), "{\n  \"Name\": \"x\",\n  \"Url\": \"y\",\n  \"A\": 0\n}");
}

TEST_F(PersistorTest, SavedDocumentLoadsBackUnchanged) {
  json::Value doc = parseJson(R"({"s":"a<&>\"\\\n","n":[0.1,-3,1e-7,1e21],"o":{"x":{"y":[]}},"b":false,"z":null})");
  DiskPersistor persistor(dir_.at("config.json"));
  ASSERT_FALSE(persistor.Save(doc));
  json::Value back;
  ASSERT_FALSE(persistor.Load(back));
  // Values are compared, not text, so the spelling of numbers such as 1e21 on disk is left open.
  EXPECT_EQ(back, doc);
}

TEST_F(PersistorTest, ReplacingLeavesNoTemporaryFiles) {
  DiskPersistor persistor(dir_.at("config.json"));
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(persistor.Save(json::Value{{"round", i}}));
  EXPECT_EQ(dir_.list(), Names{"config.json"});
  EXPECT_EQ(dir_.read("config.json"), "{\n  \"round\": 4\n}");
}

TEST_F(PersistorTest, SymbolicLinkIsKeptAndItsTargetReplaced) {
  struct Case {
    const char* name;
    bool absolute;
    bool targetExists;
  };
  const Case cases[] = {
      {"relative link", false, true},
      {"absolute link", true, true},
      {"dangling link names the file to create", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own directory, because symlink() fails when links/config.json already
    // exists.
    TempDir dir;
    if (c.targetExists) {
      dir.write("real/config.json", "{}");
      ::chmod(dir.at("real/config.json").c_str(), 0640);
    } else {
      ::mkdir(dir.at("real").c_str(), 0755);
    }
    ::mkdir(dir.at("links").c_str(), 0755);
    // A relative link target is resolved from the directory that holds the link, so
    // ../real/config.json seen from links/ means real/config.json. Resolving it from the working
    // directory would miss the file.
    const std::string target = c.absolute ? dir.at("real/config.json") : "../real/config.json";
    ASSERT_EQ(::symlink(target.c_str(), dir.at("links/config.json").c_str()), 0);

    ASSERT_FALSE(DiskPersistor(dir.at("links/config.json")).Save(parseJson(R"({"v":2})")));

    struct stat st {};
    // lstat() reports on the link itself; stat() would follow it and S_ISLNK could not hold.
    ASSERT_EQ(::lstat(dir.at("links/config.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself must stay a link";
    EXPECT_EQ(dir.read("real/config.json"), "{\n  \"v\": 2\n}");
    // An existing target keeps its 0640, while the file created through the dangling link gets the
    // 0600 of any new file.
    EXPECT_EQ(dir.mode("real/config.json"), c.targetExists ? 0640u : 0600u);
    EXPECT_EQ(dir.list("real"), Names{"config.json"});
    EXPECT_EQ(dir.list("links"), Names{"config.json"});
  }
}

TEST_F(PersistorTest, SaveBelowARegularFileFailsAndWritesNothing) {
  dir_.write("blocker", "x");
  util::Error err = DiskPersistor(dir_.at("blocker/sub/config.json")).Save(parseJson("{}"));
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("not a directory"), std::string::npos) << err.text();
  EXPECT_EQ(dir_.read("blocker"), "x");
  EXPECT_EQ(dir_.list(), Names{"blocker"});
}

TEST_F(PersistorTest, FailedSaveKeepsTheOldFileWhole) {
  if (testsupport::runningAsRoot()) GTEST_SKIP() << "root writes into read-only directories";
  dir_.write("ro/config.json", "{\"old\":1}");
  ::chmod(dir_.at("ro").c_str(), 0500);
  // Mode 0500 still allows lookups and reads in the directory but no new or renamed entries, so a
  // Save that replaces the file cannot start. The mode is widened again before the assertions, so
  // the directory can be emptied even if one of them ends the test.
  util::Error err = DiskPersistor(dir_.at("ro/config.json")).Save(parseJson(R"({"new":2})"));
  ::chmod(dir_.at("ro").c_str(), 0700);
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("permission denied"), std::string::npos) << err.text();
  EXPECT_EQ(dir_.read("ro/config.json"), "{\"old\":1}");
  EXPECT_EQ(dir_.list("ro"), Names{"config.json"});
}

// A write that fails part-way (here: the file size limit, as a full disk would) must
// leave the previous file whole and no temporary file behind.
TEST_F(PersistorTest, WriteFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
  dir_.write("config.json", "{\"old\":1}");
  json::Value big = json::Value::object();
  big["pad"] = std::string(8192, 'x');

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. With the signal
  // ignored the write fails with EFBIG instead, and Save can report it.
  auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit drops, so an unprivileged process may raise it back afterwards. The 8192
  // byte pad cannot fit into 1024 bytes, so the save is sure to fail.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  util::Error err = DiskPersistor(dir_.at("config.json")).Save(big);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);

  ASSERT_TRUE(err);
  // The message names the file the caller asked for, not a temporary one.
  EXPECT_EQ(err.text(), "write " + dir_.at("config.json") + ": file too large");
  EXPECT_EQ(dir_.read("config.json"), "{\"old\":1}");
  EXPECT_EQ(dir_.list(), Names{"config.json"});
}

}  // namespace
