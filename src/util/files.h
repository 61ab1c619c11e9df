#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/handle.h"
#include "util/error.h"

namespace util {

// The most any file the plug-in reads may hold. Settings files are a few kilobytes; the
// bound keeps a file that never ends (a link to a device) or a huge one from taking all
// memory.
inline constexpr size_t kMaxReadableFileSize = size_t{16} * 1024 * 1024;

// The text of a failed system call on a path, as "open /a/b: permission denied".
Error pathError(std::string_view op, std::string_view path, int err);
// The same for a failure the platform layer reported, with its own operation and path.
Error errorOf(const platform::SystemError& failure);

// A file opened for reading, closed when the object goes away. Opening never blocks,
// whatever the path names (a FIFO without a writer, a device), and the file is not
// handed to child processes.
class ReadableFile {
 public:
  // A missing file gives an error whose errno is ENOENT; a refused link (LinkRule::Refuse)
  // one whose errno is ELOOP.
  static Result<ReadableFile> open(const std::string& path, platform::LinkRule links = platform::LinkRule::Follow);

  // What the open file is: the checks made on it apply to the file that is read,
  // whatever the path names by then.
  const platform::FileInfo& status() const { return file_.info(); }

  // The whole content. Only a regular file of at most kMaxReadableFileSize bytes is
  // read; anything else is an error in the style of pathError ("read /a/b: not a
  // regular file").
  Result<std::string> readAll();

 private:
  platform::ReadableFile file_;
  std::string path_;
};

// Opens and reads a whole file with the rules of ReadableFile.
Result<std::string> readWholeFile(const std::string& path);

// Writes all of `bytes` to `handle` (a descriptor on POSIX), going on after
// interruptions. False when a write fails (errno tells why).
bool writeAll(platform::NativeHandle handle, std::string_view bytes);

// Writes `content` to `path` atomically: the new content goes to a temporary file in the
// same directory, which is then renamed over the old one, so a crash or a full disk never
// leaves a truncated file. An existing file keeps its permissions; a new one is 0600 and
// new directories are 0700. A symbolic link is followed and the file it names replaced.
Error writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace util
