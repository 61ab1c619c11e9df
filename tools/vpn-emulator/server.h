#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "auth.h"
#include "emulator_options.h"
#include "fault_rules.h"
#include "store.h"
#include "util/error.h"

namespace httplib {
class Server;
}

namespace emulator {

// The HTTP or HTTPS server on 127.0.0.1 with the service's routes, the fault switches
// in front of them, JSON bodies for every error and one log line per request.
class EmulatorServer {
 public:
  EmulatorServer(const EmulatorOptions& options, Store& store, const TokenCheck& tokens);
  ~EmulatorServer();
  EmulatorServer(const EmulatorServer&) = delete;
  EmulatorServer& operator=(const EmulatorServer&) = delete;

  // Binds before listening, so the port is known (and taken) before anyone is told it.
  util::Error bind(int port);
  int port() const { return port_; }
  std::string origin() const;

  // Serves on a thread of its own; `whenEnded` runs when serving stops for any reason.
  void start(std::function<void()> whenEnded);
  void stop();

 private:
  void configure(Store& store, const TokenCheck& tokens);

  bool tls_;
  std::unique_ptr<httplib::Server> http_;
  FaultSwitchboard faults_;
  std::thread listener_;
  std::atomic<bool> ended_{false};
  int port_ = 0;
};

}  // namespace emulator
