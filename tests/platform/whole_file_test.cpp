// Whole files read with the bounds and checks of platform::ReadableFile, on POSIX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/waiting_fifo.h"

namespace {

using testsupport::TempDir;

constexpr off_t kLimit = static_cast<off_t>(platform::kMaxReadableFileSize);

// A file of `size` bytes that takes no room on disk.
void makeSparseFile(const TempDir& dir, const std::string& name, off_t size) {
  dir.write(name, "");
  ASSERT_EQ(::truncate(dir.at(name).c_str(), size), 0);
}

TEST(ReadWholeFile, RegularFilesAreReadExactly) {
  TempDir dir;
  const std::string binary("{\"a\":\0\xff\r\n}", 10);
  for (const std::string& content : {std::string(), std::string("{}"), binary}) {
    dir.write("f", content);
    auto read = platform::readWholeFile(dir.at("f"));
    ASSERT_FALSE(read.err) << read.err.text();
    EXPECT_EQ(read.value, content);
  }
}

// A file that reports no size but has content (as the kernel's own files do) is read to
// its end, not to its reported size.
TEST(ReadWholeFile, FileThatReportsNoSizeIsReadToItsEnd) {
  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/status", &st), 0);
  ASSERT_EQ(st.st_size, 0);
  auto read = platform::readWholeFile("/proc/self/status");
  ASSERT_FALSE(read.err) << read.err.text();
  EXPECT_EQ(read.value.rfind("Name:\t", 0), 0u) << read.value;
  EXPECT_NE(read.value.find("\nPid:\t" + std::to_string(::getpid()) + "\n"), std::string::npos) << read.value;
}

TEST(ReadWholeFile, FileOfExactlyTheBoundIsRead) {
  TempDir dir;
  makeSparseFile(dir, "f", kLimit);
  auto read = platform::readWholeFile(dir.at("f"));
  ASSERT_FALSE(read.err) << read.err.text();
  EXPECT_EQ(read.value.size(), platform::kMaxReadableFileSize);
}

// Whatever is not a regular file of a bounded size ends promptly with an error worded
// like a failed system call; none of them counts as a missing file.
TEST(ReadWholeFile, AnythingElseIsAnError) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&, const std::string& path)> make;
    const char* reason;
    util::Cause cause;
  };
  const Case cases[] = {
      {"missing", [](const TempDir&, const std::string&) {}, "open %s: no such file or directory",
       util::Cause::NotFound},
      {"directory", [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
       "read %s: is a directory", util::Cause::NotRegularFile},
      {"link to an endless device",
       [](const TempDir&, const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
       "read %s: not a regular file", util::Cause::NotRegularFile},
      {"one byte over the bound", [](const TempDir& d, const std::string&) { makeSparseFile(d, "f", kLimit + 1); },
       "read %s: file is larger than 16 MiB", util::Cause::TooLarge},
      {"far over the bound", [](const TempDir& d, const std::string&) { makeSparseFile(d, "f", off_t{1} << 40); },
       "read %s: file is larger than 16 MiB", util::Cause::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.at("f");
    c.make(dir, path);
    auto read = platform::readWholeFile(path);
    ASSERT_TRUE(read.err);
    char want[512];
    std::snprintf(want, sizeof want, c.reason, path.c_str());
    EXPECT_EQ(read.err.text(), want);
    EXPECT_EQ(read.err.cause(), c.cause);
    EXPECT_EQ(read.value, "");
  }
}

// Opening a FIFO must not wait for a writer, nor reading it for data.
TEST(ReadWholeFile, FifoIsNotARegularFile) {
  TempDir dir;
  testsupport::WaitingFifo fifo(dir.at("fifo"));
  auto read = platform::readWholeFile(fifo.path());
  ASSERT_TRUE(read.err);
  EXPECT_EQ(read.err.text(), "read " + fifo.path() + ": not a regular file");
}

// What is checked and read is the file that was opened, even when the path names
// another one by the time of the read.
TEST(ReadableFile, StatusAndContentBelongToTheOpenedFile) {
  TempDir dir;
  dir.write("f", "first");
  dir.write("other", "second, and longer");
  auto file = platform::ReadableFile::open(dir.at("f"));
  ASSERT_FALSE(file.err) << file.err.text();
  ASSERT_EQ(::rename(dir.at("other").c_str(), dir.at("f").c_str()), 0);
  EXPECT_EQ(file.value.info().size, 5u);
  for (int time = 1; time <= 2; ++time) {
    auto read = file.value.readAll();
    ASSERT_FALSE(read.err) << read.err.text();
    EXPECT_EQ(read.value, "first") << "read number " << time;
  }
}

TEST(ReadableFile, ExtraFlagsReachTheOpen) {
  TempDir dir;
  dir.write("target", "{}");
  ASSERT_EQ(::symlink(dir.at("target").c_str(), dir.at("link").c_str()), 0);
  auto followed = platform::ReadableFile::open(dir.at("link"));
  EXPECT_FALSE(followed.err);
  auto refused = platform::ReadableFile::open(dir.at("link"), platform::LinkRule::Refuse);
  ASSERT_TRUE(refused.err);
  EXPECT_EQ(refused.err.cause(), util::Cause::LinkRefused);
  EXPECT_EQ(refused.err.text(), "open " + dir.at("link") + ": too many levels of symbolic links");
}

}  // namespace
