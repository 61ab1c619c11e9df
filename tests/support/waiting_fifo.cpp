#include "support/waiting_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace testsupport {

WaitingFifo::WaitingFifo(std::string path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
  writer_ = std::thread([path = path_] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
}

WaitingFifo::~WaitingFifo() {
  // The writer may still wait for a reader: be one until it is through.
  int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) {
    writer_.detach();  // the FIFO is gone; nothing can let the writer through any more
    return;
  }
  writer_.join();
  ::close(reader);
}

}  // namespace testsupport
