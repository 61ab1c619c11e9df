#include "server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>

#include "request_log.h"
#include "routes.h"

namespace emulator {
namespace {

// The log line is written after the answer; the fault switchboard's note for it is
// handed over on the request's thread.
thread_local std::string faultNote;

std::unique_ptr<httplib::Server> makeServer(const EmulatorOptions& options) {
  if (options.tlsCert && options.tlsKey) {
    return std::make_unique<httplib::SSLServer>(options.tlsCert->c_str(), options.tlsKey->c_str());
  }
  return std::make_unique<httplib::Server>();
}

std::string messageForLibraryError(int status) {
  switch (status) {
    case 400:
      return "The request could not be read as HTTP.";
    case 413:
      return "The request body is larger than 1 MiB.";
    case 414:
      return "The request target is too long.";
    default:
      return std::string(reasonPhrase(status)) + ".";
  }
}

}  // namespace

EmulatorServer::EmulatorServer(const EmulatorOptions& options, Store& store, const TokenCheck& tokens)
    : tls_(options.tlsCert.has_value()), http_(makeServer(options)), faults_(options.faults) {
  configure(store, tokens);
}

EmulatorServer::~EmulatorServer() { stop(); }

void EmulatorServer::configure(Store& store, const TokenCheck& tokens) {
  // The library's default socket option lets a second server share the port silently;
  // a port in use must be an error instead.
  http_->set_socket_options([](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http_->set_payload_max_length(maxBodyBytes);
  // One request per connection: an idle connection kept for a next one would delay a stop
  // by the keep-alive wait. The library waits that long for a connection's first request
  // too, and drops the connection unanswered after it: a client on a loaded machine (a
  // program under wine) may send its request seconds after connecting, so the wait is long.
  http_->set_keep_alive_max_count(1);
  http_->set_keep_alive_timeout(60);

  http_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    Interception interception = faults_.intercept(request, response);
    faultNote = interception.note;
    return interception.answered ? httplib::Server::HandlerResponse::Handled
                                 : httplib::Server::HandlerResponse::Unhandled;
  });
  installRoutes(*http_, store, tokens);

  // Errors the library answers by itself (unreadable request, body too large) get the
  // service's error body too; answers that already have a body are left alone, which
  // includes the raw bodies of the fault switches.
  httplib::Server::HandlerWithResponse fillErrorBody = [](const httplib::Request&, httplib::Response& response) {
    if (response.has_header("Content-Type")) return httplib::Server::HandlerResponse::Unhandled;
    sendReply(response, errorReply(response.status, messageForLibraryError(response.status)));
    return httplib::Server::HandlerResponse::Handled;
  };
  http_->set_error_handler(fillErrorBody);
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    sendReply(response, errorReply(500, "The service failed to process the request."));
  });
  http_->set_logger([](const httplib::Request& request, const httplib::Response& response) {
    logRequest(request, response, faultNote);
    faultNote.clear();
  });
}

util::Error EmulatorServer::bind(int port) {
  if (!http_->is_valid()) return util::Error("cannot use the TLS certificate and key");
  const std::string host = "127.0.0.1";
  if (port == 0) {
    port_ = http_->bind_to_any_port(host);
    if (port_ <= 0) return util::Error("cannot listen on " + host);
  } else {
    if (!http_->bind_to_port(host, port)) return util::Error("cannot listen on " + host + ":" + std::to_string(port));
    port_ = port;
  }
  faults_.setOrigin(origin());
  return {};
}

std::string EmulatorServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void EmulatorServer::start(std::function<void()> whenEnded) {
  listener_ = std::thread([this, whenEnded = std::move(whenEnded)] {
    http_->listen_after_bind();
    ended_ = true;
    whenEnded();
  });
}

void EmulatorServer::stop() {
  faults_.releaseHolds();
  // The library ignores a stop that comes before its loop runs, and the loop would then
  // run for ever: a stop right after start waits for the loop first.
  while (listener_.joinable() && !http_->is_running() && !ended_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http_->stop();
  if (listener_.joinable()) listener_.join();
}

}  // namespace emulator
