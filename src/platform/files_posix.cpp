#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/system_error.h"

namespace platform {
namespace {

FileInfo describe(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::Directory;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::SymbolicLink;
  } else if (S_ISCHR(st.st_mode)) {
    info.kind = FileKind::CharacterDevice;
  } else if (S_ISFIFO(st.st_mode)) {
    info.kind = FileKind::Fifo;
  } else if (S_ISSOCK(st.st_mode)) {
    info.kind = FileKind::Socket;
  }
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.ownedByCurrentUser = st.st_uid == ::geteuid();
  info.writableByOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return info;
}

// Whether `st` is the file that this process's standard output or standard error is.
bool isOwnOutput(const struct stat& st) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    if (::fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) return true;
  }
  return false;
}

}  // namespace

util::Result<ReadableFile> ReadableFile::open(const std::string& path, LinkRule links) {
  util::Result<ReadableFile> result;
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (links == LinkRule::Refuse) flags |= O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    result.err = pathFailure("open", path, errno);
    return result;
  }
  result.value.handle_ = OwnedHandle(fd);
  result.value.path_ = path;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.err = pathFailure("stat", path, errno);
    return result;
  }
  result.value.info_ = describe(st);
  return result;
}

util::Result<std::size_t> ReadableFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) {
  while (true) {
    ssize_t n = ::pread(static_cast<int>(handle_.get()), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, pathFailure("read", path_, errno)};
  }
}

util::Result<OwnedHandle> openForAppend(const std::string& path) {
  util::Result<OwnedHandle> result;
  const auto notFileOrDevice = [&path] {
    return pathFailure("open", path, "not a regular file or device", util::Cause::NotRegularFile);
  };
  // Without a reader, a FIFO opened for writing without blocking fails at once (ENXIO), as
  // does a socket; with one, the kind check below refuses it. Either way no write can wait
  // for a reader that may never read.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    struct stat st {};
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      result.err = notFileOrDevice();
    } else {
      result.err = pathFailure("open", path, err);
    }
    return result;
  }
  result.value = OwnedHandle(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.err = pathFailure("open", path, errno);
    return result;
  }
  if (S_ISDIR(st.st_mode)) {
    result.err = pathFailure("open", path, EISDIR);
    return result;
  }
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !isOwnOutput(st)) {
    result.err = notFileOrDevice();
    return result;
  }
  // A terminal written to without blocking could refuse a write while it is busy.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return result;
}

namespace {

std::string parentDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates `dir` and every missing ancestor with mode 0700.
util::Error makeDirs(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/") return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return pathFailure("mkdir", dir, ENOTDIR);
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (util::Error err = makeDirs(dir.substr(0, slash))) return err;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return pathFailure("mkdir", dir, errno);
  return {};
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

// A unique new file from a mkstemp template ending in XXXXXX; mkstemp refuses to follow
// an existing entry and creates the file readable by its owner only.
util::Result<int> makeUniqueFile(std::string& name) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) return {-1, pathFailure("open", name, errno)};
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  name = buffer.data();
  return {fd, {}};
}

}  // namespace

util::Error replaceFileAtomically(const std::string& path, std::string_view content) {
  const std::string target = resolveTarget(path);
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else if (util::Error err = makeDirs(parentDir(target))) {
    return err;
  }
  size_t slash = target.find_last_of('/');
  std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string tmpPath = parentDir(target) + "/." + base + ".tmp-XXXXXX";
  auto made = makeUniqueFile(tmpPath);
  if (made.err) return made.err;
  int fd = made.value;
  auto fail = [&](const char* op, int e) {
    ::close(fd);
    ::unlink(tmpPath.c_str());
    return pathFailure(op, target, e);
  };
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (!writeAll(fd, content.data(), content.size())) return fail("write", errno);
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpPath.c_str());
    return pathFailure("close", target, e);
  }
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpPath.c_str());
    return pathFailure("rename", target, e);
  }
  return {};
}

util::Result<std::string> createPrivateTempFile(const std::string& folder, std::string_view namePrefix) {
  std::string name = (folder.empty() ? std::string("/tmp") : folder) + "/" + std::string(namePrefix) + "XXXXXX";
  auto made = makeUniqueFile(name);
  if (made.err) return {{}, made.err};
  ::close(made.value);
  return {name, {}};
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace platform
