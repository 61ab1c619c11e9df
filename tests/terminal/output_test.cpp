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
  terminal::flushStdout();
  std::string captured;
  {
    FdCapture out(1);
    int errSaved = ::dup(2);
    ASSERT_GE(errSaved, 0);
    ::dup2(1, 2);
    terminal::stdoutStream().write("out-1 ");
    terminal::writeStderr("err-1 ");
    terminal::stdoutStream().write("out-2");
    terminal::flushStdout();
    ::dup2(errSaved, 2);
    ::close(errSaved);
    captured = out.finish();
  }
  EXPECT_EQ(captured, "out-1 err-1 out-2");
}

}  // namespace
