// Console services that can be seen without a terminal, on every system.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/handle.h"

namespace {

// Checks the console and handle functions with pipes and the process's own standard handles, so no
// terminal is needed. A pipe stands in for redirected input or output.
TEST(Console, APipeIsNoTerminal) {
  auto pipe = platform::makePipe();
  ASSERT_FALSE(pipe.err);
  EXPECT_FALSE(platform::isTerminal(pipe.value.read.get()));
  EXPECT_FALSE(platform::isTerminal(pipe.value.write.get()));
  platform::EchoSwitch echo(pipe.value.read.get());
  EXPECT_FALSE(echo.isTerminal());
  EXPECT_FALSE(echo.turnOff());
  // Restoring after a turnOff that reported false must be harmless too.
  echo.restore();
}

TEST(Console, StandardStreamsAreThree) {
  const auto input = platform::standardHandle(platform::StandardStream::Input);
  const auto output = platform::standardHandle(platform::StandardStream::Output);
  const auto error = platform::standardHandle(platform::StandardStream::Error);
  EXPECT_NE(input, output);
  EXPECT_NE(output, error);
}

TEST(Handles, WhatIsWrittenToAPipeIsReadBackExactly) {
  auto pipe = platform::makePipe();
  ASSERT_FALSE(pipe.err);
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  const std::string bytes("a\r\nb\n\0\xff", 7);
  ASSERT_TRUE(platform::writeAll(pipe.value.write.get(), bytes.data(), bytes.size()));
  // The write end has to be closed before the loop, or the read end would wait for more instead of
  // reporting the end.
  EXPECT_FALSE(pipe.value.write.close());
  EXPECT_FALSE(pipe.value.write.valid());
  std::string seen;
  // Smaller than the 7 bytes sent, so reading takes several rounds.
  char buffer[4];
  while (true) {
    auto n = platform::readSome(pipe.value.read.get(), buffer, sizeof buffer);
    ASSERT_FALSE(n.err);
    if (n.value == 0) break;
    seen.append(buffer, n.value);
  }
  EXPECT_EQ(seen, bytes);
}

}  // namespace
