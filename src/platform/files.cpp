#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/system_error.h"

namespace platform {

util::Result<std::string> ReadableFile::readAll() {
  if (info_.kind == FileKind::Directory) return {{}, pathFailure("read", path_, EISDIR)};
  if (info_.kind != FileKind::Regular) {
    return {{}, pathFailure("read", path_, "not a regular file", util::Cause::NotRegularFile)};
  }
  static_assert(kMaxReadableFileSize == std::size_t{16} << 20, "the text below names the bound");
  auto tooLarge = [this] { return pathFailure("read", path_, "file is larger than 16 MiB", util::Cause::TooLarge); };
  if (info_.size > kMaxReadableFileSize) return {{}, tooLarge()};
  // The size may change while the file is read; one byte over the bound is enough to
  // know that it grew too large.
  std::string content(static_cast<std::size_t>(info_.size) + 1, '\0');
  std::size_t done = 0;
  while (true) {
    if (done == content.size()) {
      if (done > kMaxReadableFileSize) return {{}, tooLarge()};
      content.resize(std::min(content.size() * 2, kMaxReadableFileSize + 1));
    }
    // Reading at explicit offsets makes every call read the whole file again.
    auto n = readAt(done, content.data() + done, content.size() - done);
    if (n.err) return {{}, n.err};
    if (n.value == 0) break;
    done += n.value;
  }
  content.resize(done);
  return {std::move(content), {}};
}

util::Result<std::string> readWholeFile(const std::string& path) {
  auto file = ReadableFile::open(path);
  if (file.err) return {{}, file.err};
  return file.value.readAll();
}

}  // namespace platform
