#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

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

bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Creates `dir` and every missing ancestor with mode 0700.
Error makeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return pathError("mkdir", dir, ENOTDIR);
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (Error err = makeDirs(dir.substr(0, slash))) return err;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return pathError("mkdir", dir, errno);
  return {};
}

std::string parentDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the file that a save must replace; a dangling link names
// the file to create.
std::string resolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return current;
    std::string link(buf.data(), static_cast<size_t>(n));
    current = (!link.empty() && link[0] == '/') ? link : parentDir(current) + "/" + link;
  }
  return current;
}

}  // namespace

Error writeFileAtomically(const std::string& path, const std::string& content) {
  const std::string target = resolveTarget(path);
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else if (Error err = makeDirs(parentDir(target))) {
    return err;
  }
  std::string base = target.substr(target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/') + 1);
  std::string tmpl = parentDir(target) + "/." + base + ".tmp-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return pathError("open", tmpl, errno);
  const std::string tmpPath(name.data());
  auto fail = [&](const char* op, int e) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    return pathError(op, target, e);
  };
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (!writeAll(fd, content)) return fail("write", errno);
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpPath.c_str());
    return pathError("close", target, e);
  }
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpPath.c_str());
    return pathError("rename", target, e);
  }
  return {};
}

}  // namespace util
