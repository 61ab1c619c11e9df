#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/memory.h"
#include "support/emulator.h"

namespace {

// The kernel's setting for huge pages of anonymous memory: "always", "madvise" or "never".
std::string hugePageMode() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  size_t open = line.find('[');
  size_t close = line.find(']');
  if (open == std::string::npos || close == std::string::npos) return "";
  return line.substr(open + 1, close - open - 1);
}

// Under a user-mode emulator the advice is the emulator's to pass on, and qemu keeps it:
// the host's kernel never sees it, so there is nothing to observe.
std::string adviceUnseenBecause() {
  const std::string emulator = testsupport::emulator();
  return emulator.empty() ? "" : "huge-page advice does not reach the kernel under " + emulator;
}

// Whether the kernel may back the mapping that holds `address` with huge pages.
bool hugePagesAllowedAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("THPeligible:", 0) == 0) return line.find('1') != std::string::npos;
  }
  return false;
}

TEST(MemoryBlock, EverySizeIsWritableToTheEnd) {
  for (size_t size : {size_t{1}, size_t{4096}, platform::kHugePageSize - 1, platform::kHugePageSize,
                      platform::kHugePageSize * 3 + 17}) {
    SCOPED_TRACE(size);
    platform::MemoryBlock block(size);
    ASSERT_NE(block.data(), nullptr);
    ASSERT_GE(block.size(), size);
    std::memset(block.data(), 0x5a, block.size());
    EXPECT_EQ(static_cast<unsigned char*>(block.data())[block.size() - 1], 0x5a);
  }
}

TEST(MemoryBlock, LargeBlocksStartAtAHugePageAndAreAdvised) {
  platform::MemoryBlock block(platform::kHugePageSize * 2 + 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % platform::kHugePageSize, 0u);
  EXPECT_EQ(block.size(), platform::kHugePageSize * 3);
  std::string mode = hugePageMode();
  if (mode != "always" && mode != "madvise") GTEST_SKIP() << "huge pages are off on this machine";
  if (const std::string reason = adviceUnseenBecause(); !reason.empty()) GTEST_SKIP() << reason;
  EXPECT_TRUE(hugePagesAllowedAt(block.data()));
}

// The advice reaches exactly the whole huge pages inside the range: the rest of the
// mapping keeps ordinary pages, and a range that holds no whole huge page changes nothing.
TEST(MemoryBlock, AdviceCoversTheWholeHugePagesInsideTheRange) {
  if (hugePageMode() != "madvise") GTEST_SKIP() << "only visible when huge pages are given on request";
  if (const std::string reason = adviceUnseenBecause(); !reason.empty()) GTEST_SKIP() << reason;
  const size_t size = platform::kHugePageSize * 4;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t firstWhole = (start + platform::kHugePageSize) & ~(platform::kHugePageSize - 1);
  char* base = static_cast<char*>(mapped);
  char* whole = reinterpret_cast<char*>(firstWhole);

  platform::adviseHugePages(whole + 1, platform::kHugePageSize);  // no whole huge page inside
  EXPECT_FALSE(hugePagesAllowedAt(whole));
  platform::adviseHugePages(base + 1, size - 1);
  EXPECT_TRUE(hugePagesAllowedAt(whole));
  EXPECT_TRUE(hugePagesAllowedAt(whole + platform::kHugePageSize * 2 - 1));
  EXPECT_FALSE(hugePagesAllowedAt(base));
  munmap(mapped, size);
}

TEST(MemoryBlock, MovesHandOverTheMemory) {
  platform::MemoryBlock first(platform::kHugePageSize);
  void* data = first.data();
  platform::MemoryBlock second(std::move(first));
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(second.data(), data);
  platform::MemoryBlock third(16);
  third = std::move(second);
  EXPECT_EQ(third.data(), data);
  EXPECT_EQ(third.size(), platform::kHugePageSize);
}

}  // namespace
