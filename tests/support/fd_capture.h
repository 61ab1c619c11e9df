#pragma once

#include <string>

namespace testsupport {

// Redirects a file descriptor of this process (1 or 2) into an unnamed temporary file
// until `finish()` or destruction, and hands back everything written to it meanwhile.
// The C stdio buffers are flushed on both edges so nothing crosses the boundary.
class FdCapture {
 public:
  explicit FdCapture(int fd);
  ~FdCapture();
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;

  // Puts the descriptor back and returns what was captured; later calls return "".
  std::string finish();

 private:
  int fd_;
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace testsupport
