// The raw loopback server of raw_server.h on Winsock, for the tests that run under
// Windows (or wine). A socket handle is kept in the header's int: Windows hands out
// small handle values, and the tests only pass it back to sendAll and resetOnClose.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>

#include "support/raw_server.h"

namespace testsupport {
namespace {

SOCKET toSocket(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

// Reads the request head and as much body as its Content-Length announces.
std::string readRequest(SOCKET s) {
  std::string in;
  char buf[8192];
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  while (true) {
    if (headEnd != std::string::npos && in.size() >= headEnd + 4 + wanted) return in;
    int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) return in;
    in.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos) {
      headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        size_t at = in.find("\r\nContent-Length:");
        if (at == std::string::npos) at = in.find("\r\ncontent-length:");
        if (at != std::string::npos && at < headEnd) wanted = std::strtoul(in.c_str() + at + 17, nullptr, 10);
      }
    }
  }
}

// Winsock is started once for the test program and never stopped.
void startWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup");
}

}  // namespace

bool sendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int n = ::send(toSocket(fd), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void resetOnClose(int fd) {
  linger l{1, 0};
  ::setsockopt(toSocket(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  startWinsock();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(s);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  listenFd_ = static_cast<int>(s);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  // Closing the listening socket ends the accept that the serving thread waits in.
  ::closesocket(toSocket(listenFd_));
  thread_.join();
}

std::string RawServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void RawServer::serve() {
  while (true) {
    SOCKET s = ::accept(toSocket(listenFd_), nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    std::string request = readRequest(s);
    {
      std::lock_guard guard(lock_);
      requests_.push_back(request);
    }
    handler_(static_cast<int>(s), request);
    ::closesocket(s);
  }
}

}  // namespace testsupport
