#include "platform/handle.h"

namespace platform {

// Only close() differs from one system to another; a handle that goes away or is
// replaced is closed by it, and a failure then has nobody to be reported to.
OwnedHandle::~OwnedHandle() { close(); }

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.release();
  }
  return *this;
}

NativeHandle OwnedHandle::release() {
  NativeHandle handle = handle_;
  handle_ = kNoHandle;
  return handle;
}

}  // namespace platform
