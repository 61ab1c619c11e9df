/*
 * Releases and moves blocks, keeping pointer and size in step because the size decides how a block
 * is freed.
 */
#include "platform/memory.h"

#include <cstdlib>

namespace platform {

MemoryBlock::~MemoryBlock() { release(); }

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void MemoryBlock::release() {
  if (!data_) return;
  // The constructor maps blocks from 2 MiB on and takes smaller ones from the heap; this test must
  // match it.
  if (size_ < kHugePageSize) {
    std::free(data_);
  } else {
    unmap(data_, size_);
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
