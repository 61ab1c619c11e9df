/*
 * Swaps a descriptor for a temporary file while saved_ keeps a duplicate of the original, which
 * finish() puts back; the destructor calls finish() too.
 */
#include "support/fd_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

FdCapture::FdCapture(int fd) : fd_(fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  char name[] = "/tmp/cirrane-capture-XXXXXX";
  file_ = ::mkstemp(name);
  if (file_ < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(name);
  saved_ = ::dup(fd_);
  if (saved_ < 0 || ::dup2(file_, fd_) < 0) throw std::runtime_error("cannot redirect descriptor");
}

FdCapture::~FdCapture() { finish(); }

std::string FdCapture::finish() {
  // file_ doubles as the finished mark: at -1, a further call, such as the destructor's, does
  // nothing.
  if (file_ < 0) return "";
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_, fd_);
  ::close(saved_);
  std::string text;
  char buf[4096];
  ::lseek(file_, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(file_, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(file_);
  file_ = -1;
  saved_ = -1;
  return text;
}

}  // namespace testsupport
