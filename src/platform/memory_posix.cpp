#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/memory.h"

namespace platform {
namespace {

// Fresh private memory. POSIX names no anonymous mapping before its 2024 edition; the
// systems this builds on all have one, and a private mapping of /dev/zero is the same
// thing where the flag is not declared.
void* mapZeroedMemory(std::size_t size) {
#if defined(MAP_ANONYMOUS)
  return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
#elif defined(MAP_ANON)
  return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
#else
  int zero = ::open("/dev/zero", O_RDWR | O_CLOEXEC);
  if (zero < 0) return MAP_FAILED;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, zero, 0);
  ::close(zero);
  return mapped;
#endif
}

}  // namespace

void adviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = (begin + kHugePageSize - 1) & ~(kHugePageSize - 1);
  std::uintptr_t last = (begin + size) & ~(kHugePageSize - 1);
  if (first >= last) return;
  // A refusal (an older kernel, huge pages switched off) leaves ordinary pages.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

MemoryBlock::MemoryBlock(std::size_t size) : size_(size) {
  if (size < kHugePageSize) {
    data_ = std::malloc(size == 0 ? 1 : size);
    if (!data_) throw std::bad_alloc();
    return;
  }
  // Rounded up to whole huge pages, and mapped with room to start at a 2 MiB boundary;
  // the unaligned ends are given back at once.
  std::size_t rounded = (size + kHugePageSize - 1) & ~(kHugePageSize - 1);
  void* mapped = mapZeroedMemory(rounded + kHugePageSize);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(mapped);
  std::uintptr_t aligned = (start + kHugePageSize - 1) & ~(kHugePageSize - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  std::uintptr_t tail = aligned + rounded;
  std::uintptr_t mappedEnd = start + rounded + kHugePageSize;
  if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
  data_ = reinterpret_cast<void*>(aligned);
  size_ = rounded;
  adviseHugePages(data_, size_);
}

void MemoryBlock::unmap(void* data, std::size_t size) { munmap(data, size); }

}  // namespace platform
