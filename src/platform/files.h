#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/handle.h"
#include "util/error.h"

namespace platform {

// What an open file is, in terms that mean the same on every system.
enum class FileKind {
  Regular,
  Directory,
  SymbolicLink,     // POSIX: a symbolic link; Windows: any reparse point
  CharacterDevice,  // a terminal, /dev/null, /dev/stderr; Windows: a console or NUL
  Fifo,             // Windows: a pipe
  Socket,
  Other,
};

// A neutral record of a file, filled from the open handle (fstat on POSIX,
// GetFileInformationByHandle and the security descriptor on Windows), so that decisions
// about a file are plain functions of it and are tested on every system.
struct FileInfo {
  FileKind kind = FileKind::Other;
  // Bytes; meaningful for regular files only. A file that reports 0 may still have
  // content (the kernel's own files on Linux).
  std::uint64_t size = 0;
  // POSIX: the owner is the effective user. Windows: the owner SID is the current user's.
  bool ownedByCurrentUser = false;
  // POSIX: the group or others write bit is set. Windows: the access list grants a write
  // right (write data, append, write attributes, delete, write DAC, change owner) to any
  // SID other than the current user's.
  bool writableByOthers = false;
};

// The rule for a settings file that lies where other users can write (the local host
// configuration in /tmp): it counts only when it is a regular file of the current user
// that nobody else can change. Returns why `info` is refused, or "" when it is accepted:
// "it is not a regular file", "it is not owned by the current user", "it is writable by
// other users" (the first that applies, in that order). A link is refused before this
// check, by opening with LinkRule::Refuse.
inline std::string privateFileRefusal(const FileInfo& info) {
  if (info.kind != FileKind::Regular) return "it is not a regular file";
  if (!info.ownedByCurrentUser) return "it is not owned by the current user";
  if (info.writableByOthers) return "it is writable by other users";
  return "";
}

// The most any file the plug-in reads may hold. Settings files are a few kilobytes; the
// bound keeps a file that never ends (a link to a device) or a huge one from taking all
// memory.
inline constexpr std::size_t kMaxReadableFileSize = std::size_t{16} * 1024 * 1024;

enum class LinkRule {
  Follow,
  // Opening a path whose last element is a symbolic link (Windows: a reparse point)
  // fails with Cause::LinkRefused instead of opening what it points to.
  Refuse,
};

// A file opened for reading. Opening never blocks, whatever the path names (a FIFO
// without a writer, a device), the handle is not inherited by child processes, and the
// information comes from the open handle: checks made on it hold for the very file that
// is read, whatever the path names by then.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(ReadableFile&&) noexcept = default;
  ReadableFile& operator=(ReadableFile&&) noexcept = default;

  // A missing file gives Cause::NotFound ("open /a/b: no such file or directory"); a
  // failing fstat is worded with "stat".
  static util::Result<ReadableFile> open(const std::string& path, LinkRule links = LinkRule::Follow);

  const FileInfo& info() const { return info_; }
  // Reads at most `size` bytes at byte `offset` of the file into `buffer` without moving
  // any shared position, so that reading again starts from the beginning: the count
  // read, 0 at the end. Worded with "read" on failure.
  util::Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size);

  // The whole content. Only a regular file of at most kMaxReadableFileSize bytes is read;
  // anything else is an error worded like the others ("read /a/b: not a regular file",
  // "read /a/b: is a directory": Cause::NotRegularFile; "read /a/b: file is larger than
  // 16 MiB": Cause::TooLarge).
  util::Result<std::string> readAll();

 private:
  OwnedHandle handle_;
  std::string path_;
  FileInfo info_;
};

// Opens `path` for appending, for the trace: created when missing (POSIX: mode 0666 less
// the umask), never blocking on the open, not inherited by child processes. Only a
// regular file or a character device (a terminal, /dev/null; Windows: a console or NUL)
// is accepted, and the pipe that is this process's own standard output or standard error
// (what /dev/stderr names when standard error is a pipe), where writing can wait no longer
// than that output itself. A directory ("open /a/b: is a directory"), any other FIFO (with
// or without a reader) or a socket ("open /a/b: not a regular file or device") gives
// Cause::NotRegularFile, so that no trace write can wait for a reader that never reads.
// The handle returned writes in blocking mode.
util::Result<OwnedHandle> openForAppend(const std::string& path);

// Writes `content` to `path` atomically: a temporary file in the same directory gets the
// content, is flushed to the disk and is renamed over the target, so a crash or a full
// disk never leaves a truncated file, and a failure leaves no temporary file behind. An
// existing file keeps its permissions; a new file is private to the user (POSIX 0600) and
// missing directories are created private (POSIX 0700). When `path` is a symbolic link,
// the file it points to is replaced. The error names the failed step ("mkdir", "open",
// "chmod", "write", "sync", "close", "rename") and its path (the target, the directory, or
// the temporary file for "open").
util::Error replaceFileAtomically(const std::string& path, std::string_view content);

// Creates a new, empty file with a unique name that starts with `namePrefix` in `folder`
// (the system's temporary folder when `folder` is empty: POSIX /tmp, Windows
// GetTempPathW), readable and writable by the current user only, and never an existing
// entry or a link. Returns its path. A failure is worded with "open" and the folder joined
// with the prefix and a placeholder for the unique part.
util::Result<std::string> createPrivateTempFile(const std::string& folder, std::string_view namePrefix);

// Deletes the file `path`; false when it could not be deleted (missing included).
bool removeFile(const std::string& path);

// Opens and reads a whole file with the rules of ReadableFile.
util::Result<std::string> readWholeFile(const std::string& path);

}  // namespace platform
