#pragma once

#include <string>

namespace platform {

// Why an operating-system call failed. `code` is an errno value in every build, so that
// callers can tell cases apart the same way everywhere (ENOENT for a missing file, ELOOP
// for a refused link, EISDIR, EACCES, ...): the Windows side maps its own error codes
// onto the nearest errno value and uses EIO when none fits. `reason` is the system's own
// text for the failure, as strerror gives it on POSIX ("No such file or directory"), in
// UTF-8 and without a line end. `operation` names the call that failed in the words the
// program prints ("open", "read", "pipe", "exec", "wait"), and `path` the file it was
// about when there is one (it may differ from the path the caller gave: a temporary
// file, the target of a link). A default-made value means
// success; the platform layer sits below util and so reports with this plain record,
// which util turns into a util::Error.
struct SystemError {
  int code = 0;
  std::string reason;
  std::string operation;
  std::string path;

  explicit operator bool() const { return code != 0; }
};

// A value together with the failure that left it empty.
template <typename T>
struct SystemResult {
  T value{};
  SystemError error;
};

// The failure with this errno value and the system's text for it.
SystemError systemError(std::string operation, int code, std::string path = "");

}  // namespace platform
