/*
 * Accepts loopback connections on a background thread, reads one request from each, records it and
 * hands the socket to the handler. The constructor starts the thread last, once the sockets and
 * the stop pipe exist. The destructor wakes it through that pipe and joins it before closing
 * anything. The stop is noticed only between connections, so destruction waits for a running
 * handler.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {
namespace {

// Reads the request head and as much body as its Content-Length announces.
std::string readRequest(int fd) {
  std::string in;
  char buf[8192];
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  while (true) {
    // The 4 is the blank line's length: a head ending at 60 with a body of 5 is complete at 69
    // bytes. Testing before recv avoids waiting for bytes that will not come.
    if (headEnd != std::string::npos && in.size() >= headEnd + 4 + wanted) return in;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // When the peer closes or fails early, the partial request is returned.
    if (n <= 0) return in;
    in.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos) {
      headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        size_t at = in.find("\r\nContent-Length:");
        if (at == std::string::npos) at = in.find("\r\ncontent-length:");
        // 17 is the length of the line break plus the header name and colon. A match beyond the
        // head belongs to the body and is ignored; without the header no body is awaited.
        if (at != std::string::npos && at < headEnd) wanted = std::strtoul(in.c_str() + at + 17, nullptr, 10);
      }
    }
  }
}

}  // namespace

bool sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and could end the
    // test program.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void resetOnClose(int fd) {
  // Lingering for zero seconds discards unsent bytes. A handler must call this before it returns,
  // as the server then closes the socket.
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, which getsockname reads back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(addr.sin_port);
  // A throwing constructor runs no destructor, so each failure closes the listening socket by
  // hand.
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("pipe");
  }
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  char stop = 1;
  (void)!::write(stopPipe_[1], &stop, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string RawServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void RawServer::serve() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before accepting, so a stop wins over a connection already waiting.
    if (fds[1].revents) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request = readRequest(fd);
    {
      // Recorded before the handler answers, so a client holding an answer finds its request
      // listed. The lock is released first, which lets requests() be called while the handler
      // runs.
      std::lock_guard guard(lock_);
      requests_.push_back(request);
    }
    handler_(fd, request);
    ::close(fd);
  }
}

}  // namespace testsupport
