#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/memory.h"
#include "platform/windows_api.h"

namespace platform {

// Windows gives large pages only to a process holding the "lock pages in memory" right,
// fixed at allocation (MEM_LARGE_PAGES) and never swapped out; there is no hint to give
// later, so this does nothing and the memory keeps ordinary pages.
void adviseHugePages(void*, std::size_t) {}

MemoryBlock::MemoryBlock(std::size_t size) : size_(size) {
  if (size < kHugePageSize) {
    data_ = std::malloc(size == 0 ? 1 : size);
    if (!data_) throw std::bad_alloc();
    return;
  }
  // Whole 2 MiB pages, as on POSIX. VirtualAlloc places a block at a 64 KiB boundary
  // only, so a reservation with room for the alignment is made first, given back, and the
  // aligned part reserved and committed at once; another thread may take that range in
  // between, so this is tried a few times before settling for the plain alignment.
  const std::size_t rounded = (size + kHugePageSize - 1) & ~(kHugePageSize - 1);
  void* block = nullptr;
  for (int attempt = 0; attempt < 4 && block == nullptr; ++attempt) {
    void* probe = ::VirtualAlloc(nullptr, rounded + kHugePageSize, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(probe);
    const std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
    ::VirtualFree(probe, 0, MEM_RELEASE);
    block = ::VirtualAlloc(reinterpret_cast<void*>(aligned), rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  }
  if (block == nullptr) block = ::VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  data_ = block;
  size_ = rounded;
  adviseHugePages(data_, size_);
}

void MemoryBlock::unmap(void* data, std::size_t) { ::VirtualFree(data, 0, MEM_RELEASE); }

}  // namespace platform
