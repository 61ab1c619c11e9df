/*
 * Runs the built emulator as a child process, talks to it over HTTP on the loopback address and
 * compares its JSON answers with expected fragments. The constructor learns the port from the
 * child's standard output, and both ServiceClient and rawExchange need that port, so callers check
 * it for 0 first. The log lives in a file beside the process and can be read while the child runs
 * or after stop(). For tables of requests, runSteps sends each row through a client and hands the
 * answer to isErrorBody and missingFrom.
 */
#include "emulator_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace emulator_test {

const char* emulatorPath() { return EMULATOR_BUILT_PATH; }

// Returns once the child has printed a line or its output has ended, so a caller can connect
// straight away. std::stoi stops at the line break: "40123\n" gives 40123. In the other cases
// port_ keeps its initial 0.
RunningEmulator::RunningEmulator(const std::vector<std::string>& arguments) {
  // Port 0 lets the system pick a free port, so several emulators can run side by side, as the
  // redirect test needs.
  std::vector<std::string> all = {"--port", "0"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // dir_ is declared before child_, so the folder exists before the child opens its log there, and
  // it is destroyed after the process object.
  child_ = std::make_unique<testsupport::LiveProcess>(EMULATOR_PATH, all, std::map<std::string, std::string>{},
                                                      testsupport::ErrorFile{dir_.at("emulator.log")});
  // The first line on standard output is the port; nothing comes when the start fails.
  if (child_->readUntil("\n") && child_->output().front() != '\n') port_ = std::stoi(child_->output());
}

RunningEmulator::~RunningEmulator() { stop(); }

std::string RunningEmulator::log() const { return dir_.read("emulator.log"); }

// The destructor calls this too, so a test may stop the emulator early to read its exit status.
// The flag then keeps a second signal from going to a process id that the system may have given to
// another process.
int RunningEmulator::stop() {
  if (stopped_) return -1;
  stopped_ = true;
  ::kill(child_->pid(), SIGTERM);
  return child_->finish();
}

ServiceClient::ServiceClient(int port, std::string token, std::string project)
    : port_(port), token_(std::move(token)), project_(std::move(project)) {}

// Makes a new HTTP client for each call, so no connection or header carries over from one request
// to the next.
Answer ServiceClient::send(const std::string& method, const std::string& target, const std::string& body,
                           const std::string& contentType) const {
  httplib::Client client("127.0.0.1", port_);
  httplib::Request request;
  request.method = method;
  request.path = target;
  request.headers = {{"Accept", "application/json"}};
  // An empty token or project leaves its header out altogether, which is how a test sends a
  // request without credentials.
  if (!token_.empty()) request.headers.emplace("X-Auth-Token", token_);
  if (!project_.empty()) request.headers.emplace("X-Auth-Project-Id", project_);
  if (!body.empty()) {
    request.headers.emplace("Content-Type", contentType);
    request.body = body;
  }
  // The result is empty when no HTTP answer came, for example on a refused connection. The answer
  // then keeps status 0 and a null json.
  auto result = client.send(request);
  Answer answer;
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  // The last argument turns exceptions off, so an HTML page or an empty body yields a discarded
  // value, which becomes null below.
  answer.json = Json::parse(result->body, nullptr, false);
  if (answer.json.is_discarded()) answer.json = nullptr;
  answer.contentType = result->get_header_value("Content-Type");
  answer.location = result->get_header_value("Location");
  answer.allow = result->get_header_value("Allow");
  return answer;
}

// Walks down the expected value and returns the first difference, with the path to it. For
// expected {"a": [{"b": 1}]} and actual {"a": [{"b": 2, "c": 3}]} the result is "answer.a[0].b is
// 2, expected 1"; the extra member c is ignored.
std::string missingFrom(const Json& actual, const Json& expected, const std::string& where) {
  if (expected.is_object()) {
    if (!actual.is_object()) return where + " is not an object";
    for (const auto& [key, value] : expected.items()) {
      // Must come before actual[key], since reading a missing key of a const object is undefined
      // behaviour.
      if (!actual.contains(key)) return where + "." + key + " is missing";
      if (auto problem = missingFrom(actual[key], value, where + "." + key); !problem.empty()) return problem;
    }
    return "";
  }
  if (expected.is_array()) {
    // Lists must have the same length, so an expected [] matches only an empty list, whereas an
    // expected {} matches any object.
    if (!actual.is_array() || actual.size() != expected.size()) {
      return where + " is " + actual.dump() + ", expected " + std::to_string(expected.size()) + " elements";
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      if (auto problem = missingFrom(actual[i], expected[i], where + "[" + std::to_string(i) + "]"); !problem.empty()) {
        return problem;
      }
    }
    return "";
  }
  return actual == expected ? "" : where + " is " + actual.dump() + ", expected " + expected.dump();
}

std::string rawExchange(int port, const std::string& bytes, std::chrono::milliseconds pause) {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  std::string answer;
  const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (connected) std::this_thread::sleep_for(pause);
  if (connected && ::send(socket, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
    // The server keeps the connection open, so the answer ends where its length says.
    size_t wanted = std::string::npos;
    char buffer[4096];
    ssize_t got;
    // Until the headers are complete, wanted is the largest possible size and reading goes on. It
    // also ends when the peer closes or an error occurs, and what has arrived so far is returned.
    while (answer.size() < wanted && (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) {
      answer.append(buffer, static_cast<size_t>(got));
      auto headersEnd = answer.find("\r\n\r\n");
      auto length = answer.find("Content-Length: ");
      // Comparing with headersEnd rules out a Content-Length inside the body and also a missing
      // one, as npos is larger than any position.
      if (wanted == std::string::npos && headersEnd != std::string::npos && length < headersEnd) {
        // The 4 is the blank line that ends the headers, the 16 the length of "Content-Length: ".
        // With headersEnd at 100 and a length of 20, reading stops at 124 bytes.
        wanted = headersEnd + 4 + std::stoul(answer.substr(length + 16));
      }
    }
  }
  ::close(socket);
  return answer;
}

bool isErrorBody(const Json& body) {
  if (!body.is_object()) return false;
  for (auto key : {"statusText", "moreInfo", "message", "exception", "description"}) {
    if (!body.contains(key) || !body[key].is_string()) return false;
  }
  return true;
}

// Uses EXPECT checks, so later steps still run after a failure. The trace adds the label of the
// step to each message.
void runSteps(const ServiceClient& client, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    Answer answer = client.send(step.method, "/v3/vpns" + step.target, step.body);
    EXPECT_EQ(answer.status, step.status) << answer.body;
    // Applies to rows with no expected text too, so a table need not spell out the error format.
    if (answer.status >= 400) {
      EXPECT_TRUE(isErrorBody(answer.json)) << answer.body;
    }
    if (!step.expected.empty()) {
      // Here a parse error does throw, so malformed expected text in a table fails the test
      // instead of passing unnoticed.
      EXPECT_EQ(missingFrom(answer.json, Json::parse(step.expected)), "");
    }
  }
}

}  // namespace emulator_test
