#pragma once

#include <string>
#include <thread>

namespace testsupport {

// A FIFO at `path` whose writer is already waiting to open it. A reader that opens it
// without blocking finds a FIFO and nothing more. A reader that would block on opening it
// is let through by that writer, which then closes at once: the reader sees an empty file
// and the test fails instead of hanging.
class WaitingFifo {
 public:
  explicit WaitingFifo(std::string path);
  ~WaitingFifo();
  WaitingFifo(const WaitingFifo&) = delete;
  WaitingFifo& operator=(const WaitingFifo&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::thread writer_;
};

}  // namespace testsupport
