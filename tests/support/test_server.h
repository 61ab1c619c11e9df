/*
 * Declares a scriptable HTTP or HTTPS server for tests, with the records it takes in and the
 * answers it gives out. Constructing it starts it; a test then sets answers with respond() or
 * setHandler(), points its client at url(), and checks what arrived through requests(), last() or
 * count(). Answers may change while the server runs, since a mutex guards the shared state.
 */
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string body;
  // Repeated headers are all kept, and the comparator ignores case, so "content-type" finds
  // "Content-Type".
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    // A missing header and an empty one look the same here; hasHeader() tells them apart.
    return it == headers.end() ? "" : it->second;
  }
};

struct CannedResponse {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

inline CannedResponse reply(int status, std::string body, std::string contentType = "application/json") {
  CannedResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// A loopback HTTP(S) server that records every request and answers from a table keyed
// by "METHOD /path" (the query is not part of the key), or with a handler.
class TestServer {
 public:
  TestServer();                                                         // HTTP
  TestServer(const std::string& certFile, const std::string& keyFile);  // HTTPS
  ~TestServer();

  int port() const { return port_; }
  std::string url() const;

  void respond(const std::string& method, const std::string& path, CannedResponse response);
  void setHandler(std::function<void(const httplib::Request&, httplib::Response&)> handler);

  std::vector<RecordedRequest> requests() const;
  RecordedRequest last() const;
  size_t count() const;

 private:
  void start();
  void handle(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  // Written by the server thread and read by the destructor without the lock, hence atomic.
  std::atomic<bool> ended_{false};
  // Mutable so that the const readers can lock it.
  mutable std::mutex lock_;
  std::vector<RecordedRequest> requests_;
  std::map<std::string, CannedResponse> canned_;
  std::function<void(const httplib::Request&, httplib::Response&)> handler_;
};

}  // namespace testsupport
