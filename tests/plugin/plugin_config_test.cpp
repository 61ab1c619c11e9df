/*
 * Exercises a plug-in settings store on real files in a temporary directory, checking returned
 * values, errors and the exact bytes left on disk. A store touches the disk at its first
 * operation, answers from memory afterwards and writes the whole map back on Set. A second store
 * made over the same file stands for a later run, which is how the tests prove that what was saved
 * loads again. Bad paths, wrong types and failed saves come back as error values, while a file
 * that cannot be loaded throws util::CommandAbort.
 */
#include "plugin/plugin_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "json/jsonpath.h"
#include "support/json_text.h"
#include "support/waiting_fifo.h"
#include "terminal/ui.h"

namespace {

namespace fs = std::filesystem;

using testsupport::parseJson;

// `levels` objects nested in one another under the key "a"; the innermost is empty.
json::Value nestedObjects(int levels) {
  // The root already counts as one level, so the loop starts at 1: nestedObjects(1) is {} and
  // nestedObjects(3) is {"a":{"a":{}}}.
  json::Value root = json::Value::object();
  json::Value* cur = &root;
  // The assignment yields a reference to the member stored in its parent, so each step extends the
  // tree under root and not a copy.
  for (int k = 1; k < levels; ++k) cur = &((*cur)["a"] = json::Value::object());
  return root;
}

// A store for the plug-in "vpn" whose directory does not exist yet, inside a temporary
// directory removed after each test.
class PluginConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/plugin-config-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Only the paths are composed here. The directories stay absent so that tests can watch the
    // store create them.
    pluginDir_ = root_ + "/plugins/vpn";
    file_ = pluginDir_ + "/config.json";
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed removal there and does not throw out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Each call gives a new store that has loaded nothing yet, even when another one over the same
  // file is still alive.
  std::unique_ptr<plugin::PluginConfig> store() { return plugin::NewPluginConfig(file_); }

  void writeFile(const std::string& content) {
    fs::create_directories(pluginDir_);
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a store opens the file. Earlier content is truncated.
    std::ofstream(file_, std::ios::binary) << content;
  }
  // A missing file also reads as "", so this alone cannot tell it from an empty one.
  std::string readFile() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static unsigned mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, so a regular file with owner access compares equal to
    // 0600.
    return st.st_mode & 07777;
  }

  std::string root_, pluginDir_, file_;
};

TEST_F(PluginConfigTest, FirstGetOnMissingFileCreatesDirectoryAndEmptyObject) {
  auto config = store();
  EXPECT_FALSE(fs::exists(root_ + "/plugins")) << "creating the store must read and write nothing";

  auto got = config->Get("name");
  EXPECT_EQ(got.err.text(), "Failed to get the value of 'name' - path not found");
  EXPECT_TRUE(got.value.is_null());
  EXPECT_EQ(readFile(), "{}");
  EXPECT_EQ(mode(root_ + "/plugins"), 0700u);
  EXPECT_EQ(mode(pluginDir_), 0700u);
  EXPECT_EQ(mode(file_), 0600u);
}

// Get puts the path into its message and returns a new error, which no longer counts as the shared
// one. Callers therefore cannot use IsNotExist on what the getters return for a missing key.
TEST_F(PluginConfigTest, IsNotExistOnlyForTheSharedValue) {
  auto config = store();
  auto got = config->Get("missing");
  ASSERT_TRUE(got.err);
  EXPECT_FALSE(config->IsNotExist(got.err));
  EXPECT_FALSE(config->IsNotExist(config->GetString("missing").err));
  // The same words in a separately made error are not enough.
  EXPECT_FALSE(config->IsNotExist(util::Error("path not found")));
  EXPECT_FALSE(config->IsNotExist(plugin::UnExpctedTypeErr()));
  EXPECT_FALSE(config->IsNotExist(util::Error()));
  EXPECT_TRUE(config->IsNotExist(json::PathNotFoundErr()));
}

TEST_F(PluginConfigTest, SetSavesTheWholeMapAndReadsBack) {
  {
    auto config = store();
    ASSERT_FALSE(config->Set("name", json::Value("office")));
    auto name = config->GetString("name");
    EXPECT_FALSE(name.err);
    EXPECT_EQ(name.value, "office");
    EXPECT_EQ(readFile(), "{\n  \"name\": \"office\"\n}");

    ASSERT_FALSE(config->Set("enabled", json::Value(true)));
    ASSERT_FALSE(config->Set("count", json::Value(3)));
    ASSERT_FALSE(config->Set("servers", parseJson(R"([{"host": "a"}, {"host": "b"}])")));
    // The wildcard sets the member in each element of the list, creating "port" where it was
    // absent. The list has to be set first, since Set does not create missing parents.
    ASSERT_FALSE(config->Set("servers[*].port", json::Value(500)));
    // Keys are written in sorted order, not in the order they were set: "name" came first but is
    // third here. Indentation is two spaces and there is no final newline.
    EXPECT_EQ(readFile(),
              "{\n"
              "  \"count\": 3,\n"
              "  \"enabled\": true,\n"
              "  \"name\": \"office\",\n"
              "  \"servers\": [\n"
              "    {\n"
              "      \"host\": \"a\",\n"
              "      \"port\": 500\n"
              "    },\n"
              "    {\n"
              "      \"host\": \"b\",\n"
              "      \"port\": 500\n"
              "    }\n"
              "  ]\n"
              "}");
  }
  // The first store is gone by now, so these values can only come from the file.
  auto reloaded = store();
  EXPECT_EQ(reloaded->GetString("name").value, "office");
  EXPECT_TRUE(reloaded->GetBool("enabled").value);
  EXPECT_EQ(reloaded->GetInt("count").value, 3);
  EXPECT_EQ(reloaded->GetFloat("count").value, 3.0);
  // A member name applied to a list without an index gathers that member from its elements, giving
  // one list of both ports.
  auto ports = reloaded->Get("servers.port");
  ASSERT_FALSE(ports.err) << ports.err.text();
  EXPECT_EQ(ports.value, parseJson("[500, 500]"));
}

TEST_F(PluginConfigTest, FailedSetReturnsMessageAndLeavesFileUntouched) {
  const std::string content = "{\n  \"list\": [\n    1\n  ],\n  \"name\": \"office\"\n}";
  writeFile(content);
  // A missing last key is created, but a missing parent is not, so "a.b" fails while "a" is
  // absent. Index 4 lies outside the one-element list. "name" is a string and "list" an array, so
  // neither can take a member "x".
  struct Case {
    const char* key;
    // Set puts two spaces after the dash where Get puts one. The texts are compared exactly, so
    // both spellings must stay.
    const char* text;
  } cases[] = {
      {"a.b", "Failed to set the value of 'a.b' -  path not found"},
      {"list[4]", "Failed to set the value of 'list[4]' -  path not found"},
      {"name.x", "Failed to set the value of 'name.x' -  path type not matched"},
      {"list.x", "Failed to set the value of 'list.x' -  path type not matched"},
      {"", "Failed to set the value of '' -  invalid path"},
      {"a b", "Failed to set the value of 'a b' -  invalid path"},
  };
  // One store serves all the cases, so a refused Set must not stop the next one from being judged
  // on its own.
  auto config = store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    util::Error err = config->Set(c.key, json::Value(1));
    EXPECT_EQ(err.text(), c.text);
    EXPECT_FALSE(config->IsNotExist(err));
    EXPECT_EQ(readFile(), content);
  }
}

TEST_F(PluginConfigTest, GetMessagesAndWholeMap) {
  writeFile(R"({"list": [1], "name": "office"})");
  auto config = store();
  // The empty path means the whole map for Get, although Set refuses it as invalid.
  auto whole = config->Get("");
  ASSERT_FALSE(whole.err);
  EXPECT_EQ(whole.value, parseJson(R"({"list": [1], "name": "office"})"));
  EXPECT_EQ(config->Get("list[0]").value, json::Value(1.0));
  EXPECT_EQ(config->Get("list[x]").err.text(), "Failed to get the value of 'list[x]' - invalid path");
  EXPECT_EQ(config->Get("name.x").err.text(), "Failed to get the value of 'name.x' - path type not matched");
  // Indexes start at 0, so 1 is already past the end of this one-element list.
  EXPECT_EQ(config->Get("list[1]").err.text(), "Failed to get the value of 'list[1]' - path not found");
}

// "text" holds a digit inside a string to show that the getters judge the JSON type and do not
// convert "5" to a number.
const char* const kTypedDoc = R"({
  "text": "5", "flag": true, "fraction": 2.5, "whole": 42, "nothing": null, "list": [1]
})";

TEST_F(PluginConfigTest, TypedGettersGiveTheDefaultWithTheError) {
  writeFile(kTypedDoc);
  auto config = store();
  const std::string notFound = "Failed to get the value of 'missing' - path not found";

  auto s = config->GetString("text");
  EXPECT_EQ(s.value, "5");
  EXPECT_FALSE(s.err);
  // A value of the wrong type returns the shared type error itself, comparable with ==. A missing
  // path returns a message naming the key, so it is compared by text.
  s = config->GetString("whole");
  EXPECT_EQ(s.value, "");
  EXPECT_TRUE(s.err == plugin::UnExpctedTypeErr());
  EXPECT_EQ(s.err.text(), "unexpected type");
  s = config->GetStringWithDefault("whole", "d");
  EXPECT_EQ(s.value, "d");
  EXPECT_TRUE(s.err == plugin::UnExpctedTypeErr());
  s = config->GetStringWithDefault("missing", "d");
  EXPECT_EQ(s.value, "d");
  EXPECT_EQ(s.err.text(), notFound);

  auto b = config->GetBool("flag");
  EXPECT_TRUE(b.value);
  EXPECT_FALSE(b.err);
  b = config->GetBool("text");
  EXPECT_FALSE(b.value);
  EXPECT_TRUE(b.err == plugin::UnExpctedTypeErr());
  // The default is true because false is what GetBool falls back to; only true shows that the
  // argument was used.
  b = config->GetBoolWithDefault("missing", true);
  EXPECT_TRUE(b.value);
  EXPECT_EQ(b.err.text(), notFound);
  // A key that holds null exists, so this is a type error and not a missing path.
  b = config->GetBoolWithDefault("nothing", true);
  EXPECT_TRUE(b.value);
  EXPECT_TRUE(b.err == plugin::UnExpctedTypeErr());

  auto f = config->GetFloat("fraction");
  EXPECT_EQ(f.value, 2.5);
  EXPECT_FALSE(f.err);
  f = config->GetFloat("text");
  EXPECT_EQ(f.value, 0.0);
  EXPECT_TRUE(f.err == plugin::UnExpctedTypeErr());
  f = config->GetFloatWithDefault("list", 1.5);
  EXPECT_EQ(f.value, 1.5);
  EXPECT_TRUE(f.err == plugin::UnExpctedTypeErr());
  f = config->GetFloatWithDefault("missing", 1.5);
  EXPECT_EQ(f.value, 1.5);
  EXPECT_EQ(f.err.text(), notFound);
}

// Every number in the file is read as a double; the integer getters accept a whole one
// within the signed 64-bit range and refuse everything else.
TEST_F(PluginConfigTest, IntegerGettersTakeWholeNumbersInRange) {
  // The bounds are tested at neighbouring doubles. Just below 2^63 doubles are 1024 apart, so
  // 9223372036854774784 is the largest one that fits. The int64 maximum, 9223372036854775807, has
  // no double of its own and rounds to 2^63, so the upper check must exclude 2^63, while -2^63 is
  // exact and allowed.
  writeFile(R"({
    "whole": 42, "negative": -7, "pointZero": 3.0, "fraction": 2.5, "huge": 1e300,
    "twoTo63": 9223372036854775808, "minusTwoTo63": -9223372036854775808,
    "largestBelow": 9223372036854774784, "text": "5", "flag": true, "nothing": null,
    "list": [1]
  })");
  auto config = store();
  // Being neither 0 nor a value in the document, 77 shows that a refused number gave the caller's
  // default.
  constexpr int64_t kDefault = 77;
  struct Case {
    const char* key;
    int64_t value;
    bool accepted;
  } cases[] = {
      {"whole", 42, true},
      {"negative", -7, true},
      {"pointZero", 3, true},
      {"minusTwoTo63", std::numeric_limits<int64_t>::min(), true},
      {"largestBelow", 9223372036854774784, true},
      {"fraction", kDefault, false},
      {"huge", kDefault, false},
      {"twoTo63", kDefault, false},
      {"text", kDefault, false},
      {"flag", kDefault, false},
      {"nothing", kDefault, false},
      {"list", kDefault, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto got = config->GetIntWithDefault(c.key, kDefault);
    EXPECT_EQ(got.value, c.value);
    if (c.accepted) {
      EXPECT_FALSE(got.err) << got.err.text();
    } else {
      EXPECT_TRUE(got.err == plugin::UnExpctedTypeErr()) << got.err.text();
    }
    // The plain getter follows the same rules with 0 as its default.
    auto plain = config->GetInt(c.key);
    EXPECT_EQ(plain.value, c.accepted ? c.value : 0);
  }
  auto missing = config->GetIntWithDefault("missing", kDefault);
  EXPECT_EQ(missing.value, kDefault);
  EXPECT_EQ(missing.err.text(), "Failed to get the value of 'missing' - path not found");
}

// A number placed by Set in this run is still a native integer: it is read back exactly,
// not through a double.
TEST_F(PluginConfigTest, IntegerGettersOnValuesSetInThisRun) {
  auto config = store();
  // This is 2^53 + 1, the first whole number a double cannot hold. GetInt must return it
  // unchanged, while GetFloat rounds it to 9007199254740992.
  ASSERT_FALSE(config->Set("exact", json::Value(int64_t{9007199254740993})));
  // An unsigned value above the int64 maximum must be refused, not wrapped to -1.
  ASSERT_FALSE(config->Set("tooBig", json::Value(std::numeric_limits<uint64_t>::max())));
  EXPECT_EQ(config->GetInt("exact").value, 9007199254740993);
  EXPECT_FALSE(config->GetInt("exact").err);
  EXPECT_EQ(config->GetFloat("exact").value, 9007199254740992.0);
  EXPECT_TRUE(config->GetInt("tooBig").err == plugin::UnExpctedTypeErr());
  EXPECT_EQ(config->GetInt("tooBig").value, 0);
}

// A top-level null is the one non-object that loads; the other kinds end the run.
TEST_F(PluginConfigTest, NullFileCountsAsEmptyMap) {
  writeFile("null");
  auto config = store();
  auto whole = config->Get("");
  ASSERT_FALSE(whole.err);
  EXPECT_EQ(whole.value, json::Value::object());
  EXPECT_EQ(readFile(), "null") << "only a missing file is written on first use";
  ASSERT_FALSE(config->Set("k", json::Value("v")));
  EXPECT_EQ(readFile(), "{\n  \"k\": \"v\"\n}");
}

// The file is read once; later changes by others are not seen and are replaced by the
// next Set.
TEST_F(PluginConfigTest, LoadsOnceAndOverwritesLaterChanges) {
  writeFile(R"({"mine": 1})");
  auto config = store();
  // This Get forces the load. Without it the store would first read the file after the second
  // write and see "theirs".
  ASSERT_FALSE(config->Get("mine").err);
  writeFile(R"({"theirs": 2})");
  EXPECT_TRUE(config->Get("theirs").err);
  ASSERT_FALSE(config->Set("more", json::Value(3)));
  // "theirs" is gone, because Set writes the map held in memory and does not merge it with the
  // file.
  EXPECT_EQ(readFile(), "{\n  \"mine\": 1,\n  \"more\": 3\n}");
}

// A file the store cannot use ends the run with the load error, on every operation, and
// stays as it was.
TEST_F(PluginConfigTest, UnusableFileEndsTheRunAndIsNotOverwritten) {
  std::string deep;
  // 600 objects wrapped around an innermost {} make 601 levels, well formed but beyond the depth
  // the decoder accepts.
  for (int k = 0; k < 600; ++k) deep += "{\"a\":";
  deep += "{}" + std::string(600, '}');
  struct Case {
    const char* name;
    std::string content;
    const char* text;
  } cases[] = {
      {"truncated", "{\"a\": 1", "unexpected end of JSON input"},
      {"empty", "", "unexpected end of JSON input"},
      {"garbage", "x", "invalid character 'x' looking for beginning of value"},
      {"trailing", "{} x", "invalid character 'x' after top-level value"},
      {"list", "[1]", "cannot decode array as a map of settings"},
      {"text", "\"x\"", "cannot decode string as a map of settings"},
      {"number", "3", "cannot decode number as a map of settings"},
      {"boolean", "true", "cannot decode bool as a map of settings"},
      {"tooDeep", deep, "exceeded max depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.content);
    auto config = store();
    try {
      config->Get("a");
      ADD_FAILURE() << "Get did not end the run";
    } catch (const util::CommandAbort& abort) {
      EXPECT_EQ(abort.value(), c.text);
    }
    try {
      // The same store is used again after its failed load. It must fail anew with the same text;
      // if it went on with an empty map, this Set would replace the user's file.
      config->Set("a", json::Value(1));
      ADD_FAILURE() << "Set did not end the run";
    } catch (const util::CommandAbort& abort) {
      EXPECT_EQ(abort.value(), c.text);
    }
    EXPECT_THROW(config->GetString("a"), util::CommandAbort);
    EXPECT_EQ(readFile(), c.content);
  }
}

TEST_F(PluginConfigTest, UnreadablePlacesEndTheRun) {
  // The file's place is taken by a directory: opening works, reading does not.
  fs::create_directories(file_);
  auto config = store();
  try {
    config->Get("a");
    ADD_FAILURE() << "Get did not end the run";
  } catch (const util::CommandAbort& abort) {
    EXPECT_EQ(abort.value(), "read " + file_ + ": is a directory");
  }
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_TRUE(fs::is_empty(file_));

  // A FIFO: opening it does not wait for a writer, and it is not replaced by "{}".
  fs::remove(file_);
  {
    testsupport::WaitingFifo fifo(file_);
    // The local variable hides the fixture's method of the same name, hence this->.
    auto store = this->store();
    try {
      store->Get("a");
      ADD_FAILURE() << "Get did not end the run";
    } catch (const util::CommandAbort& abort) {
      EXPECT_EQ(abort.value(), "read " + file_ + ": not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(file_));
  }

  // The plug-in directory is a regular file: that is no missing file, nothing is created.
  fs::remove_all(root_ + "/plugins");
  fs::create_directories(root_ + "/plugins");
  std::ofstream(pluginDir_) << "not a directory";
  // The path fails here because a parent is not a directory, which must be kept apart from a file
  // that does not exist; only the latter makes the store create anything.
  auto other = store();
  try {
    other->Get("a");
    ADD_FAILURE() << "Get did not end the run";
  } catch (const util::CommandAbort& abort) {
    EXPECT_EQ(abort.value(), "open " + file_ + ": not a directory");
  }
  EXPECT_TRUE(fs::is_regular_file(pluginDir_));
}

// When saving fails, the change stays in memory although the file does not have it.
TEST_F(PluginConfigTest, FailedSaveKeepsTheValueInMemory) {
  auto config = store();
  ASSERT_TRUE(config->Get("k").err);  // loads, creating the file
  // The obstacle is placed after the load on purpose: had it been there before, the first
  // operation would have ended the run instead of returning an error.
  fs::remove_all(pluginDir_);
  std::ofstream(pluginDir_) << "in the way";

  util::Error err = config->Set("k", json::Value(1));
  EXPECT_EQ(err.text(), "Failed to set the value of 'k' -  mkdir " + pluginDir_ + ": not a directory");
  // The save failed after the map had changed, so the value is still readable. A value refused for
  // its depth, by contrast, is not kept.
  auto got = config->Get("k");
  ASSERT_FALSE(got.err) << got.err.text();
  EXPECT_EQ(got.value, json::Value(1));
}

// The store never writes a file nested deeper than the decoder reads back: such a file
// would end every later run.
TEST_F(PluginConfigTest, RefusesToSaveFilesTooDeepToLoad) {
  auto config = store();
  // The top-level map is one level, so a value of 511 levels is the deepest that fits.
  ASSERT_FALSE(config->Set("deep", nestedObjects(511)));
  const std::string saved = readFile();
  // A fresh store has to decode the file, whereas config would answer from memory.
  EXPECT_FALSE(store()->Get("deep").err) << "the saved file must load again";

  // 512 levels plus the top-level map make 513, one more than can be loaded.
  util::Error err = config->Set("deeper", nestedObjects(512));
  EXPECT_EQ(err.text(), "Failed to set the value of 'deeper' -  exceeded max depth");
  EXPECT_TRUE(config->Get("deeper").err) << "the refused value is not kept";
  EXPECT_EQ(readFile(), saved);

  // Placing a small value at the bottom of what is there is measured the same way.
  std::string bottom = "deep";
  // "deep" names the outermost of the 511 objects, and 510 steps of ".a" lead to the innermost,
  // which is level 512 of the file.
  for (int k = 1; k < 511; ++k) bottom += ".a";
  // An empty object here would be level 513, so even the smallest object is refused.
  err = config->Set(bottom + ".b", json::Value::object());
  EXPECT_EQ(err.text(), "Failed to set the value of '" + bottom + ".b' -  exceeded max depth");
  // A number adds no level, so it fits where the object did not.
  EXPECT_FALSE(config->Set(bottom + ".b", json::Value(1)));
  EXPECT_FALSE(store()->Get(bottom + ".b").err);
}

}  // namespace
