#include "util/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace util {
namespace {

// A reason in the style of a system error text, for faults that have no errno of their own.
Error pathFault(std::string_view op, std::string_view path, std::string_view reason, int err) {
  return Error(std::string(op) + " " + std::string(path) + ": " + std::string(reason), err);
}

}  // namespace

Error pathError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  // Lower-case the first letter of "No such file", but not of an acronym.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return pathFault(op, path, reason, err);
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), status_(other.status_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    status_ = other.status_;
  }
  return *this;
}

Result<ReadableFile> ReadableFile::open(const std::string& path, int extraFlags) {
  Result<ReadableFile> result;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
  if (fd < 0) {
    result.err = pathError("open", path, errno);
    return result;
  }
  result.value.fd_ = fd;
  result.value.path_ = path;
  if (::fstat(fd, &result.value.status_) != 0) result.err = pathError("stat", path, errno);
  return result;
}

Result<std::string> ReadableFile::readAll() {
  if (S_ISDIR(status_.st_mode)) return {{}, pathError("read", path_, EISDIR)};
  if (!S_ISREG(status_.st_mode)) return {{}, pathFault("read", path_, "not a regular file", EINVAL)};
  static_assert(kMaxReadableFileSize == size_t{16} << 20, "the text below names the bound");
  auto tooLarge = [this] { return pathFault("read", path_, "file is larger than 16 MiB", EFBIG); };
  if (status_.st_size < 0 || static_cast<unsigned long long>(status_.st_size) > kMaxReadableFileSize) {
    return {{}, tooLarge()};
  }
  // The size may change while the file is read; one byte over the bound is enough to
  // know that it grew too large.
  std::string content(static_cast<size_t>(status_.st_size) + 1, '\0');
  size_t done = 0;
  while (true) {
    if (done == content.size()) {
      if (done > kMaxReadableFileSize) return {{}, tooLarge()};
      content.resize(std::min(content.size() * 2, kMaxReadableFileSize + 1));
    }
    // Reading at explicit offsets makes every call read the whole file again.
    ssize_t n = ::pread(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, pathError("read", path_, errno)};
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  content.resize(done);
  return {std::move(content), {}};
}

Result<std::string> readWholeFile(const std::string& path) {
  auto file = ReadableFile::open(path);
  if (file.err) return {{}, file.err};
  return file.value.readAll();
}

}  // namespace util
