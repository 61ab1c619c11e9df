// The memory block on every system.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Checks that a MemoryBlock can be written for the size asked and that a move passes the same
// memory on. The sizes lie on both sides of kHugePageSize: below it the block has exactly the size
// asked, from there on its start and size are multiples of it.
TEST(MemoryBlock, EverySizeIsWritableAndLargeOnesStartAtAHugePage) {
  const std::size_t sizes[] = {
      0, 1, 4096, platform::kHugePageSize - 1, platform::kHugePageSize, platform::kHugePageSize * 3 + 17};
  for (std::size_t size : sizes) {
    platform::MemoryBlock block(size);
    ASSERT_NE(block.data(), nullptr) << size;
    EXPECT_GE(block.size(), size);
    // With size 0 this writes nothing, but memset still needs a valid pointer.
    std::memset(block.data(), 0x5a, size);
    if (size >= platform::kHugePageSize) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % platform::kHugePageSize, 0u) << size;
      EXPECT_EQ(block.size() % platform::kHugePageSize, 0u) << size;
    } else {
      EXPECT_EQ(block.size(), size);
    }
  }
}

TEST(MemoryBlock, MovesHandOverTheMemory) {
  platform::MemoryBlock first(platform::kHugePageSize);
  void* data = first.data();
  platform::MemoryBlock second(std::move(first));
  EXPECT_EQ(second.data(), data);
  EXPECT_EQ(first.data(), nullptr);
  // The target already owns memory, so the assignment has to replace a block rather than fill an
  // empty one.
  platform::MemoryBlock third(16);
  third = std::move(second);
  EXPECT_EQ(third.data(), data);
  EXPECT_EQ(third.size(), platform::kHugePageSize);
}

}  // namespace
