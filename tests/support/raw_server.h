#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A loopback TCP server that answers with raw bytes, for answers no well-behaved HTTP
// server would give: bodies cut short, connections dropped or reset mid-body, HTTP/1.0
// without a length, endless streams. Connections are served one after another; the
// handler gets the connected socket and the request head and body as read, writes what
// it likes, and the server closes the socket when the handler returns.
class RawServer {
 public:
  using Handler = std::function<void(int fd, const std::string& request)>;

  explicit RawServer(Handler handler);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string url() const;
  // The requests read so far, one per connection.
  std::vector<std::string> requests() const;

 private:
  void serve();

  Handler handler_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
};

// Writes all of `bytes`; false when the peer went away.
bool sendAll(int fd, const std::string& bytes);
// Makes the coming close send a reset instead of an orderly end.
void resetOnClose(int fd);

}  // namespace testsupport
