#include "terminal/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/fd_capture.h"
#include "support/temp_dir.h"

namespace {

using testsupport::FdCapture;
using testsupport::TempDir;

class FdOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(dir_.at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  TempDir dir_;
  int fd_ = -1;
};

TEST_F(FdOutputTest, BuffersUntilFlushed) {
  terminal::FdOutput out(fd_);
  out.write("a");
  out.write("b");
  EXPECT_EQ(dir_.read("out"), "");
  out.flush();
  EXPECT_EQ(dir_.read("out"), "ab");
  out.flush();
  EXPECT_EQ(dir_.read("out"), "ab");
}

TEST_F(FdOutputTest, LargeWritesKeepTheirOrder) {
  const std::string big(200000, 'x');
  const std::string medium(40000, 'm');
  {
    terminal::FdOutput out(fd_);
    out.write("head ");
    out.write(big);
    out.write(medium);
    out.write(medium);
    out.write(" tail");
  }  // the destructor flushes
  EXPECT_EQ(dir_.read("out"), "head " + big + medium + medium + " tail");
}

// A write that does not arrive is remembered, so a caller that must know (the metadata
// answer) can end with a failure; the writer carries on all the same.
TEST_F(FdOutputTest, AFailedWriteIsRemembered) {
  int readOnly = ::open(dir_.at("out").c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);
  terminal::FdOutput out(readOnly);
  out.write("lost");
  EXPECT_FALSE(out.failed()) << "nothing was sent yet";
  out.flush();
  EXPECT_TRUE(out.failed());
  ::close(readOnly);

  terminal::FdOutput good(fd_);
  good.write("kept");
  good.flush();
  EXPECT_FALSE(good.failed());
}

TEST(StringOutputTest, CollectsAndClears) {
  terminal::StringOutput out;
  out.write("a");
  out.write("b\n");
  EXPECT_EQ(out.text(), "ab\n");
  out.clear();
  EXPECT_EQ(out.text(), "");
}

// Standard output is buffered; anything sent to standard error must come after what
// was written to standard output before it.
TEST(StandardStreamsTest, StandardErrorFlushesStandardOutputFirst) {
  std::string captured;
  {
    FdCapture out(1);
    int errSaved = ::dup(2);
    ASSERT_GE(errSaved, 0);
    ::dup2(1, 2);
    terminal::FdOutput standardOutput(platform::StandardStream::Output);
    terminal::ErrorOutput standardError(standardOutput);
    standardOutput.write("out-1 ");
    standardError.write("err-1 ");
    standardOutput.write("out-2");
    standardOutput.flush();
    ::dup2(errSaved, 2);
    ::close(errSaved);
    captured = out.finish();
  }
  EXPECT_EQ(captured, "out-1 err-1 out-2");
}

}  // namespace
