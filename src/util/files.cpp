#include "util/files.h"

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

// Lower-case the first letter of "No such file", but not of an acronym.
std::string lowerFirst(std::string reason) {
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

}  // namespace

Error pathError(std::string_view op, std::string_view path, int err) {
  return pathFault(op, path, lowerFirst(std::strerror(err)), err);
}

Error errorOf(const platform::SystemError& failure) {
  return pathFault(failure.operation, failure.path, lowerFirst(failure.reason), failure.code);
}

Result<ReadableFile> ReadableFile::open(const std::string& path, platform::LinkRule links) {
  Result<ReadableFile> result;
  auto opened = platform::ReadableFile::open(path, links);
  if (opened.error) {
    result.err = errorOf(opened.error);
    return result;
  }
  result.value.file_ = std::move(opened.value);
  result.value.path_ = path;
  return result;
}

Result<std::string> ReadableFile::readAll() {
  const platform::FileInfo& info = file_.info();
  if (info.kind == platform::FileKind::Directory) return {{}, pathError("read", path_, EISDIR)};
  if (info.kind != platform::FileKind::Regular) return {{}, pathFault("read", path_, "not a regular file", EINVAL)};
  static_assert(kMaxReadableFileSize == size_t{16} << 20, "the text below names the bound");
  auto tooLarge = [this] { return pathFault("read", path_, "file is larger than 16 MiB", EFBIG); };
  if (info.size > kMaxReadableFileSize) return {{}, tooLarge()};
  // The size may change while the file is read; one byte over the bound is enough to
  // know that it grew too large.
  std::string content(static_cast<size_t>(info.size) + 1, '\0');
  size_t done = 0;
  while (true) {
    if (done == content.size()) {
      if (done > kMaxReadableFileSize) return {{}, tooLarge()};
      content.resize(std::min(content.size() * 2, kMaxReadableFileSize + 1));
    }
    // Reading at explicit offsets makes every call read the whole file again.
    auto n = file_.readAt(done, content.data() + done, content.size() - done);
    if (n.error) return {{}, errorOf(n.error)};
    if (n.value == 0) break;
    done += n.value;
  }
  content.resize(done);
  return {std::move(content), {}};
}

Result<std::string> readWholeFile(const std::string& path) {
  auto file = ReadableFile::open(path);
  if (file.err) return {{}, file.err};
  return file.value.readAll();
}

bool writeAll(platform::NativeHandle handle, std::string_view bytes) {
  return platform::writeAll(handle, bytes.data(), bytes.size());
}

Error writeFileAtomically(const std::string& path, const std::string& content) {
  platform::SystemError failure = platform::replaceFileAtomically(path, content);
  if (failure) return errorOf(failure);
  return {};
}

}  // namespace util
