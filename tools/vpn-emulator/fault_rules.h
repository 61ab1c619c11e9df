#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace emulator {

// Switches that make the service misbehave on purpose, for the plug-in's tests of
// hostile answers. Each rule names the requests it applies to with a selector
// "[METHOD ]PATH": the path is compared without the query, and a trailing '*' makes it
// a prefix ("*" alone matches every request).
enum class FaultAction {
  Answer,    // "SELECTOR=STATUS[:BODY]": this status and these bytes, nothing else
  Redirect,  // "SELECTOR=STATUS:TARGET": a redirect; a TARGET starting with '/' stays on
             // this server, a URL without a path gets the request's own path and query
  Hold,      // "SELECTOR=MILLISECONDS": wait that long, then answer as usual
};

struct FaultRule {
  FaultAction action = FaultAction::Answer;
  std::string method;  // empty: every method
  std::string path;
  bool prefix = false;
  int status = 0;
  std::string body;
  std::string target;
  std::chrono::milliseconds hold{0};
};

util::Result<FaultRule> parseFaultRule(FaultAction action, std::string_view text);
bool ruleMatches(const FaultRule& rule, std::string_view method, std::string_view path);

struct Interception {
  bool answered = false;
  std::string note;  // for the log line, empty when no rule applied
};

class FaultSwitchboard {
 public:
  explicit FaultSwitchboard(std::vector<FaultRule> rules);

  // "http://127.0.0.1:PORT": where redirects that stay on this server point.
  void setOrigin(std::string origin) { origin_ = std::move(origin); }

  // Applies the first matching hold rule, then the first matching answer or redirect
  // rule, in command-line order.
  Interception intercept(const httplib::Request& request, httplib::Response& response);

  // Ends every hold at once, so that stopping the server never waits for one.
  void releaseHolds();

 private:
  void hold(std::chrono::milliseconds duration);
  std::string locationFor(const FaultRule& rule, const httplib::Request& request) const;

  std::vector<FaultRule> rules_;
  std::string origin_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool releasing_ = false;
};

}  // namespace emulator
