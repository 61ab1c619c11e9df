#pragma once

#include "platform/memory.h"

namespace util {

// The memory block of the platform layer, under the name the buffers above use.
using platform::adviseHugePages;
using platform::kHugePageSize;
using platform::MemoryBlock;

}  // namespace util
