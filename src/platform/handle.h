#pragma once

#include <cstddef>
#include <cstdint>

#include "util/error.h"

namespace platform {

// An open file, pipe end, terminal or console of this process as the operating system
// names it: a file descriptor on POSIX, a HANDLE (its bits) on Windows. -1 is "none" in
// both (INVALID_HANDLE_VALUE has those bits).
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// Owns a handle and closes it when it goes away. Handles this layer makes are never
// inherited by child processes unless a spawn hands them over as a standard stream.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(NativeHandle handle) : handle_(handle) {}
  ~OwnedHandle();
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  NativeHandle get() const { return handle_; }
  bool valid() const { return handle_ != kNoHandle; }
  // Gives the handle up without closing it.
  NativeHandle release();
  // Closes the handle now; a failing close is reported ("close: Input/output error"),
  // and the object holds no handle afterwards either way.
  util::Error close();

 private:
  NativeHandle handle_ = kNoHandle;
};

// A pipe: what is written to `write` is read from `read`. Neither end is inherited by
// child processes.
struct Pipe {
  OwnedHandle read;
  OwnedHandle write;
};
util::Result<Pipe> makePipe();

// Writes all of `bytes` to `handle` as they are (no line-end translation, no change of
// encoding), going on after interruptions and partial writes. False when a write fails.
bool writeAll(NativeHandle handle, const char* bytes, std::size_t size);

// Reads at most `size` bytes into `buffer`: the count read, 0 at the end of the input.
// Interruptions are retried.
util::Result<std::size_t> readSome(NativeHandle handle, char* buffer, std::size_t size);

}  // namespace platform
