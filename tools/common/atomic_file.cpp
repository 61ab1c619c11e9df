/*
 * Replaces files in one step and reads them back whole. writeFileAtomically first settles the real
 * destination and its folder, then fills a temporary file, and renames it into place last. System
 * calls report through errno, so each failure is turned into text before another call can
 * overwrite it.
 */
#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {
namespace {

std::string describeErrno(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// create_directories would use 0777 minus the umask; session and state folders hold
// secrets, so each missing level is made private.
std::optional<std::string> makePrivateDirectories(const std::filesystem::path& dir) {
  if (dir.empty()) return std::nullopt;
  std::filesystem::path partial;
  for (const auto& element : dir) {
    partial /= element;
    struct stat info {};
    if (::stat(partial.c_str(), &info) == 0) continue;
    // EEXIST means another process created this level after the stat, which is as good as creating
    // it here.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return describeErrno("cannot create folder", partial);
    }
  }
  return std::nullopt;
}

std::filesystem::path resolveLink(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_symlink(target, error)) return target;
  auto resolved = std::filesystem::weakly_canonical(target, error);
  return error ? target : resolved;
}

// write may take fewer bytes than asked, say 4096 of 10000, so the loop drops those and goes on
// with the remaining 5904.
bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& requested,
                                               std::string_view content) {
  const std::filesystem::path target = resolveLink(requested);
  std::filesystem::path folder = target.parent_path();
  if (auto problem = makePrivateDirectories(folder)) return problem;
  if (folder.empty()) folder = ".";

  mode_t mode = 0600;
  struct stat existing {};
  // The mask drops the file type bits: 0100644 becomes 0644.
  if (::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

  // The same folder matters because rename cannot cross file systems. mkstemp fills in the X's in
  // place, so `temporary` then holds the real name.
  std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return describeErrno("cannot create a temporary file in", folder);

  std::optional<std::string> problem;
  if (::fchmod(fd, mode) != 0) {
    problem = describeErrno("cannot set the permissions of", temporary);
  } else if (!writeAll(fd, content)) {
    problem = describeErrno("cannot write", temporary);
  } else if (::fsync(fd) != 0) {
    problem = describeErrno("cannot flush", temporary);
  }
  if (::close(fd) != 0 && !problem) problem = describeErrno("cannot close", temporary);
  // Renaming only after fsync and close have succeeded keeps a crash from leaving the target's
  // name on data that never reached the disk.
  if (!problem && ::rename(temporary.c_str(), target.c_str()) != 0) {
    problem = describeErrno("cannot replace", target);
  }
  if (problem) ::unlink(temporary.c_str());
  return problem;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file sets failbit on `content`, not on `in`, so it is returned as an empty string.
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

}  // namespace tools
