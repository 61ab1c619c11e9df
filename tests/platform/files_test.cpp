// The files interface on every system: the same cases wherever it is built.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/scratch_dir.h"

namespace {

using platform::FileInfo;
using platform::FileKind;
using platformtest::ScratchDir;

// Checks how files are judged, opened, read, appended to, replaced and created. The refusal case
// needs no disk: it builds FileInfo records by hand and compares the reason returned, while the
// others work in a ScratchDir and look at the content, the folder listing or the error. An error
// object that tests false means success, which is why successful calls are wrapped in ASSERT_FALSE
// or EXPECT_FALSE.
FileInfo info(FileKind kind, bool owned, bool writableByOthers) {
  FileInfo record;
  record.kind = kind;
  record.ownedByCurrentUser = owned;
  record.writableByOthers = writableByOthers;
  return record;
}

TEST(PrivateFileRefusal, AcceptsOnlyARegularFileOfOurOwnThatNobodyElseCanChange) {
  struct Case {
    const char* name;
    FileInfo file;
    const char* refusal;
  };
  // An empty reason means the file is accepted. The fourth row breaks two rules and so fixes their
  // order: the owner is named before the write permission. The rows of other kinds are owned and
  // closed to others, so that their kind alone is the reason.
  const Case cases[] = {
      {"own private file", info(FileKind::Regular, true, false), ""},
      {"another user's file", info(FileKind::Regular, false, false), "it is not owned by the current user"},
      {"writable by others", info(FileKind::Regular, true, true), "it is writable by other users"},
      {"another user's, writable", info(FileKind::Regular, false, true), "it is not owned by the current user"},
      {"directory", info(FileKind::Directory, true, false), "it is not a regular file"},
      {"link or reparse point", info(FileKind::SymbolicLink, true, false), "it is not a regular file"},
      {"device", info(FileKind::CharacterDevice, true, false), "it is not a regular file"},
      {"fifo", info(FileKind::Fifo, true, false), "it is not a regular file"},
      {"socket", info(FileKind::Socket, true, false), "it is not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::privateFileRefusal(c.file), c.refusal) << c.name;
}

TEST(ReadableFile, ReadsARegularFileAtAnyOffsetAgain) {
  ScratchDir dir;
  // Ten bytes, with the length given because of the zero byte in the middle. The 0xff byte and the
  // CR LF pair would show up any text conversion on the way.
  const std::string content("{\"a\":\0\xff\r\n}", 10);
  dir.write("f", content);
  auto file = platform::ReadableFile::open(dir.at("f"));
  ASSERT_FALSE(file.err) << file.err.text();
  EXPECT_EQ(file.value.info().kind, FileKind::Regular);
  EXPECT_EQ(file.value.info().size, content.size());
  EXPECT_TRUE(file.value.info().ownedByCurrentUser);
  // The second round starts at offset 0 again and must see the same bytes, so a read may not
  // depend on where the one before it ended.
  for (int time = 0; time < 2; ++time) {
    char buffer[32];
    auto n = file.value.readAt(0, buffer, sizeof buffer);
    ASSERT_FALSE(n.err);
    EXPECT_EQ(std::string(buffer, n.value), content);
  }
  char tail[4];
  // Bytes 0 to 6 are skipped, which leaves CR, LF and the brace. The buffer has room for 4, so
  // this also shows a short count of 3 at the end of the file.
  auto n = file.value.readAt(7, tail, sizeof tail);
  ASSERT_FALSE(n.err);
  EXPECT_EQ(std::string(tail, n.value), "\r\n}");
}

TEST(ReadableFile, FailuresSayWhat) {
  ScratchDir dir;
  auto missing = platform::ReadableFile::open(dir.at("missing"));
  EXPECT_EQ(missing.err.cause(), util::Cause::NotFound);
  EXPECT_EQ(missing.err.text(), "open " + dir.at("missing") + ": no such file or directory");
}

TEST(OpenForAppend, AppendsToARegularFileAndRefusesAFolder) {
  ScratchDir dir;
  dir.write("t.log", "first\n");
  // The file is opened anew for each line, so the result is right only if opening neither empties
  // the file nor starts writing at its beginning.
  for (const char* line : {"second\n", "third\n"}) {
    auto file = platform::openForAppend(dir.at("t.log"));
    ASSERT_FALSE(file.err) << file.err.text();
    ASSERT_TRUE(platform::writeAll(file.value.get(), line, std::string(line).size()));
  }
  EXPECT_EQ(dir.read("t.log"), "first\nsecond\nthird\n");

  // A missing file is created, but a missing folder, tried further down, is not.
  auto created = platform::openForAppend(dir.at("new.log"));
  EXPECT_FALSE(created.err);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.at("new.log")));

  std::filesystem::create_directory(dir.at("folder"));
  auto folder = platform::openForAppend(dir.at("folder"));
  EXPECT_EQ(folder.err.cause(), util::Cause::NotRegularFile) << folder.err.text();
  EXPECT_EQ(folder.err.text(), "open " + dir.at("folder") + ": is a directory");
  auto noFolder = platform::openForAppend(dir.at("missing/t.log"));
  EXPECT_EQ(noFolder.err.cause(), util::Cause::NotFound) << noFolder.err.text();
}

TEST(ReplaceFileAtomically, WritesNewAndReplacesOldLeavingNothingElse) {
  ScratchDir dir;
  // Neither a nor a/b exists yet, so the call has to create both folders before it can write.
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("a/b/config.json"), "{}"));
  EXPECT_EQ(dir.read("a/b/config.json"), "{}");
  ASSERT_FALSE(platform::replaceFileAtomically(dir.at("a/b/config.json"), "{\"x\":1}\n"));
  EXPECT_EQ(dir.read("a/b/config.json"), "{\"x\":1}\n");
  // Listing the folder after both writes shows that no temporary file was left beside the target.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.at("a/b"))) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"config.json"});
}

TEST(ReplaceFileAtomically, AFolderInTheWayIsAnError) {
  ScratchDir dir;
  dir.write("file", "x");
  // A regular file stands where a folder is needed. The error names the step that failed and the
  // path in the way, not the config.json that was asked for.
  auto failure = platform::replaceFileAtomically(dir.at("file/config.json"), "{}");
  EXPECT_EQ(failure.text(), "mkdir " + dir.at("file") + ": not a directory");
}

TEST(CreatePrivateTempFile, MakesFreshEmptyFilesWithThePrefix) {
  ScratchDir dir;
  // A set drops duplicates, so its size of 3 later proves that the three names differ.
  std::set<std::string> made;
  for (int i = 0; i < 3; ++i) {
    auto file = platform::createPrivateTempFile(dir.path(), "cf_trace_tmp");
    ASSERT_FALSE(file.err) << file.err.text();
    std::filesystem::path path(file.value);
    EXPECT_EQ(path.parent_path(), std::filesystem::path(dir.path()));
    EXPECT_EQ(path.filename().string().rfind("cf_trace_tmp", 0), 0u) << file.value;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    made.insert(file.value);
  }
  EXPECT_EQ(made.size(), 3u);
  for (const auto& path : made) EXPECT_TRUE(platform::removeFile(path));
  // The loop has already removed this file, so a second removal must report false.
  EXPECT_FALSE(platform::removeFile(*made.begin()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  auto inMissingFolder = platform::createPrivateTempFile(dir.at("missing"), "x");
  EXPECT_EQ(inMissingFolder.err.cause(), util::Cause::NotFound);
  // Only the beginning is compared, so the case does not depend on the name picked for the file.
  EXPECT_EQ(inMissingFolder.err.text().rfind("open " + dir.at("missing"), 0), 0u) << inMissingFolder.err.text();
}

}  // namespace
