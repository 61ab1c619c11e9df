#pragma once

#include <cstddef>

namespace platform {

// Memory for a large buffer that is written once from start to end. Every 4 KiB page
// costs a fault when it is first written; 2 MiB pages cost one fault for 512 of them, and
// where the system leaves that choice to the program these ask for them.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size), which must be
// memory of this process that nothing else maps; a range without one is left alone. Only
// a hint (POSIX: madvise where the system has MADV_HUGEPAGE; Windows: nothing): the memory
// behaves the same either way.
void adviseHugePages(void* data, std::size_t size);

// A block of uninitialised memory of at least the size asked for. From kHugePageSize on it
// is mapped on its own (POSIX mmap, Windows VirtualAlloc) at a 2 MiB boundary, rounded up
// to whole 2 MiB pages (size() says how much) and advised for huge pages; smaller blocks
// come from the heap with exactly the size asked for. Throws std::bad_alloc when the
// system gives no memory.
class MemoryBlock {
 public:
  MemoryBlock() = default;
  explicit MemoryBlock(std::size_t size);
  ~MemoryBlock();
  MemoryBlock(MemoryBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  MemoryBlock& operator=(MemoryBlock&& other) noexcept;
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;

  void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();
  // Gives a block mapped on its own back to the system (the system's part).
  static void unmap(void* data, std::size_t size);

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
