#pragma once

#include <cstddef>

namespace util {

// Memory for a large buffer that is written once from start to end. Every 4 KiB page
// costs a fault when it is first written; the kernel's 2 MiB pages cost one fault for 512
// of them, and where the kernel leaves that choice to the program these ask for them.
constexpr size_t kHugePageSize = size_t{2} << 20;

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size), which must
// be memory of this process that nothing else maps; a range without one is left alone.
// Only a hint: the memory behaves the same either way.
void adviseHugePages(void* data, size_t size);

// A block of uninitialised memory. From kHugePageSize on it is mapped on its own at a
// 2 MiB boundary and advised for huge pages; smaller blocks come from the heap.
class MemoryBlock {
 public:
  MemoryBlock() = default;
  explicit MemoryBlock(size_t size);
  ~MemoryBlock();
  MemoryBlock(MemoryBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  MemoryBlock& operator=(MemoryBlock&& other) noexcept;
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;

  void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void release();

  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace util
