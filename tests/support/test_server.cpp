/*
 * Runs an httplib server on a background thread and lets the test thread script and inspect it.
 * Both constructors end in start(), which routes the five registered methods to handle(), binds a
 * loopback port and begins listening. handle() runs on the library's threads, so the request log,
 * the canned answers and the handler are used only under lock_.
 */
#include "support/test_server.h"

#include <chrono>
#include <stdexcept>

namespace testsupport {

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) { start(); }

TestServer::TestServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true) {
  start();
}

TestServer::~TestServer() {
  // The library ignores a stop that comes before its loop runs, and the loop would then
  // run for ever: a server that goes away right after it started waits for the loop first.
  while (thread_.joinable() && !server_->is_running() && !ended_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void TestServer::start() {
  auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->Get(".*", h);
  server_->Post(".*", h);
  server_->Put(".*", h);
  server_->Delete(".*", h);
  server_->Patch(".*", h);
  // Bound on the caller's thread, so port_ is known and url() works once the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Also reached when listening fails, which keeps the destructor from waiting for a loop that
    // will not run.
    ended_ = true;
  });
}

void TestServer::respond(const std::string& method, const std::string& path, CannedResponse response) {
  std::lock_guard guard(lock_);
  canned_[method + " " + path] = std::move(response);
}

void TestServer::setHandler(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  std::lock_guard guard(lock_);
  handler_ = std::move(handler);
}

void TestServer::handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target;
  r.body = req.body;
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  std::function<void(const httplib::Request&, httplib::Response&)> handler;
  CannedResponse canned;
  bool found = false;
  {
    std::lock_guard guard(lock_);
    requests_.push_back(r);
    // Copied so that it runs outside the lock; a handler calling respond() or requests() would
    // otherwise deadlock.
    handler = handler_;
    // A request for "/a?x=1" is looked up as "GET /a", while the recorded target keeps the query.
    auto it = canned_.find(req.method + " " + req.path);
    if (it != canned_.end()) {
      canned = it->second;
      found = true;
    }
  }
  // A canned answer wins over the handler. With neither, the default CannedResponse goes out:
  // status 200 and "{}".
  if (handler && !found) {
    handler(req, res);
    return;
  }
  res.status = canned.status;
  for (const auto& [k, v] : canned.headers) res.set_header(k, v);
  res.set_content(canned.body, canned.contentType.c_str());
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

RecordedRequest TestServer::last() const {
  std::lock_guard guard(lock_);
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

size_t TestServer::count() const {
  std::lock_guard guard(lock_);
  return requests_.size();
}

}  // namespace testsupport
