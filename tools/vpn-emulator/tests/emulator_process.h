#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/live_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace emulator_test {

using Json = nlohmann::ordered_json;

// The built emulator. Its path is compiled into emulator_process.cpp alone, so the other
// test sources compile the same in every checkout and a compiler cache can share them.
const char* emulatorPath();
#define EMULATOR_PATH (::emulator_test::emulatorPath())

// The built emulator, started as a child with --port 0 and an empty environment. Its log
// (stderr) goes to a file in a temporary folder of its own.
class RunningEmulator {
 public:
  explicit RunningEmulator(const std::vector<std::string>& arguments);
  ~RunningEmulator();
  RunningEmulator(const RunningEmulator&) = delete;
  RunningEmulator& operator=(const RunningEmulator&) = delete;

  int port() const { return port_; }  // 0 when the emulator did not start
  std::string log() const;
  // Sends SIGTERM and waits: the exit status; -1 when it was stopped before.
  int stop();

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::LiveProcess> child_;
  bool stopped_ = false;
  int port_ = 0;
};

struct Answer {
  int status = 0;  // 0 when no answer arrived
  std::string body;
  Json json;  // null when the body is not JSON
  std::string contentType;
  std::string location;
  std::string allow;
};

// Talks to the emulator like the plug-in does: token and project headers on every
// request, a JSON content type with every body.
class ServiceClient {
 public:
  explicit ServiceClient(int port, std::string token = "tok", std::string project = "space-a");

  Answer send(const std::string& method, const std::string& target, const std::string& body = "",
              const std::string& contentType = "application/json") const;
  Answer get(const std::string& target) const { return send("GET", target); }
  Answer post(const std::string& target, const std::string& body) const { return send("POST", target, body); }
  Answer put(const std::string& target, const std::string& body) const { return send("PUT", target, body); }
  Answer remove(const std::string& target) const { return send("DELETE", target); }

  ServiceClient inProject(std::string project) const { return ServiceClient(port_, token_, std::move(project)); }

 private:
  int port_;
  std::string token_;
  std::string project_;
};

// One row of a request table: the target is below /v3/vpns; `expected` is JSON text
// that the answer must contain (members compared recursively, lists element by
// element), or empty for no check of the body.
struct Step {
  std::string label;
  std::string method;
  std::string target;
  std::string body;
  int status;
  std::string expected;
};

void runSteps(const ServiceClient& client, const std::vector<Step>& steps);

// Sends bytes as they are and returns the answer as it came, up to the end of its
// body: for requests no client library would send, and for headers a client would
// rewrite. With a pause, the bytes go that long after the connection is made, as a
// client on a loaded machine sends them.
std::string rawExchange(int port, const std::string& bytes,
                        std::chrono::milliseconds pause = std::chrono::milliseconds(0));

// What `expected` has that `actual` lacks, in words; empty when nothing.
std::string missingFrom(const Json& actual, const Json& expected, const std::string& where = "answer");

// The error body of the service: all five members present and texts.
bool isErrorBody(const Json& body);

}  // namespace emulator_test
