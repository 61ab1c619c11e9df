#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/handle.h"
#include "platform/system_error.h"

namespace platform {

util::Error OwnedHandle::close() {
  if (!valid()) return {};
  int fd = static_cast<int>(release());
  if (::close(fd) != 0) return stepFailure("close", errno);
  return {};
}

util::Result<Pipe> makePipe() {
  util::Result<Pipe> result;
  int fds[2];
  if (::pipe(fds) != 0) {
    result.err = stepFailure("pipe", errno);
    return result;
  }
  result.value.read = OwnedHandle(fds[0]);
  result.value.write = OwnedHandle(fds[1]);
  // Set apart from the creation, since POSIX has no pipe call that takes the flag; a
  // child started in between by another thread is not a case this program has.
  for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return result;
}

bool writeAll(NativeHandle handle, const char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(static_cast<int>(handle), bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

util::Result<std::size_t> readSome(NativeHandle handle, char* buffer, std::size_t size) {
  while (true) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, size);
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, stepFailure("read", errno)};
  }
}

}  // namespace platform
