/*
 * Parses the fault rules of the command line and applies them to requests. parseFaultRule splits a
 * rule at its first '=', lets readSelector take the left side and the reader for the action take
 * the right, and adds the full rule text to whatever error comes back. At run time intercept looks
 * up a hold and then an answer or redirect through ruleMatches, and fills in the response when one
 * applies. Holds block the calling thread on a condition variable, which releaseHolds uses to wake
 * them all.
 */
#include "fault_rules.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "request_log.h"

namespace emulator {
namespace {

// Strips blanks but not tabs, and returns a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Accepts a minus sign, so each caller checks the lower bound as well as the upper one.
std::optional<long> number(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

util::Error readSelector(std::string_view selector, FaultRule& rule) {
  selector = trim(selector);
  auto blank = selector.find(' ');
  if (blank != std::string_view::npos) {
    rule.method = std::string(selector.substr(0, blank));
    selector = trim(selector.substr(blank + 1));
    if (rule.method.empty() ||
        !std::all_of(rule.method.begin(), rule.method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      return util::Error("the method of a selector is written in capitals, such as GET");
    }
  }
  if (selector.empty() || (selector.front() != '/' && selector != "*")) {
    return util::Error("the path of a selector starts with '/' or is '*'");
  }
  if (selector.find('?') != std::string_view::npos) return util::Error("a selector matches the path without the query");
  // For "*" alone this leaves an empty path with prefix set, which matches every path. The
  // selector cannot be empty here, so back() is valid.
  if (selector.back() == '*') {
    rule.prefix = true;
    selector.remove_suffix(1);
  }
  rule.path = std::string(selector);
  return {};
}

util::Error readAnswer(std::string_view rest, FaultRule& rule) {
  // Without a colon, substr takes the whole text: "503" is a status with an empty body. Later
  // colons stay in the body, so JSON can follow the first one unchanged.
  auto colon = rest.find(':');
  auto status = number(rest.substr(0, colon));
  if (!status || *status < 100 || *status > 599) return util::Error("the status must be a number from 100 to 599");
  rule.status = static_cast<int>(*status);
  if (colon != std::string_view::npos) rule.body = std::string(rest.substr(colon + 1));
  return {};
}

util::Error readRedirect(std::string_view rest, FaultRule& rule) {
  auto colon = rest.find(':');
  auto status = number(rest.substr(0, colon));
  const int statuses[] = {301, 302, 303, 307, 308};
  if (!status || std::find(std::begin(statuses), std::end(statuses), *status) == std::end(statuses)) {
    return util::Error("the status of a redirect is 301, 302, 303, 307 or 308");
  }
  rule.status = static_cast<int>(*status);
  if (colon == std::string_view::npos) return util::Error("a redirect needs a target after the status");
  rule.target = std::string(rest.substr(colon + 1));
  // locationFor depends on this check: it reads the first character of the target and, if that is
  // no '/', expects to find "://".
  if (rule.target.rfind("/", 0) != 0 && rule.target.rfind("http://", 0) != 0 && rule.target.rfind("https://", 0) != 0) {
    return util::Error("a redirect target is a path starting with '/' or an http:// or https:// URL");
  }
  return {};
}

util::Error readHold(std::string_view rest, FaultRule& rule) {
  auto milliseconds = number(rest);
  if (!milliseconds || *milliseconds < 0 || *milliseconds > 3'600'000) {
    return util::Error("the hold time is a number of milliseconds from 0 to 3600000");
  }
  rule.hold = std::chrono::milliseconds(*milliseconds);
  return {};
}

// JSON is tried first and includes bare values: the body 12 is sent as JSON, while busy is plain
// text.
std::string contentTypeFor(const std::string& body) {
  if (!body.empty() && nlohmann::json::accept(body)) return "application/json";
  if (!body.empty() && body.front() == '<') return "text/html";
  return "text/plain";
}

}  // namespace

util::Result<FaultRule> parseFaultRule(FaultAction action, std::string_view text) {
  FaultRule rule;
  rule.action = action;
  // The first '=' ends the selector, so a selector path cannot contain one, but a body or target
  // can: "/a=200:x=y" answers "/a" with "x=y".
  auto equals = text.find('=');
  if (equals == std::string_view::npos)
    return {{}, util::Error("expected SELECTOR=... in '" + std::string(text) + "'")};
  util::Error problem = readSelector(text.substr(0, equals), rule);
  if (!problem) {
    std::string_view rest = text.substr(equals + 1);
    switch (action) {
      case FaultAction::Answer:
        problem = readAnswer(rest, rule);
        break;
      case FaultAction::Redirect:
        problem = readRedirect(rest, rule);
        break;
      case FaultAction::Hold:
        problem = readHold(rest, rule);
        break;
    }
  }
  if (problem) return {{}, util::Error(problem.text() + " (in '" + std::string(text) + "')")};
  return {std::move(rule), {}};
}

bool ruleMatches(const FaultRule& rule, std::string_view method, std::string_view path) {
  if (!rule.method.empty() && rule.method != method) return false;
  // substr shortens its length to what is there, so a path shorter than the prefix compares
  // unequal instead of being read past its end.
  return rule.prefix ? path.substr(0, rule.path.size()) == rule.path : path == rule.path;
}

FaultSwitchboard::FaultSwitchboard(std::vector<FaultRule> rules) : rules_(std::move(rules)) {}

void FaultSwitchboard::hold(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate ignores spurious wake-ups and also covers a release that came before the wait.
  // As releasing_ is not reset, a hold that starts after releaseHolds returns at once.
  released_.wait_for(lock, duration, [this] { return releasing_; });
}

void FaultSwitchboard::releaseHolds() {
  {
    // The flag changes under the mutex so that a waiter cannot check it, miss the notification and
    // then sleep for its full time.
    std::lock_guard lock(mutex_);
    releasing_ = true;
  }
  released_.notify_all();
}

std::string FaultSwitchboard::locationFor(const FaultRule& rule, const httplib::Request& request) const {
  if (rule.target.front() == '/') return origin_ + rule.target;
  auto authority = rule.target.find("://") + 3;
  // The search starts behind "://", because the slashes of the scheme would otherwise count as a
  // path. A target of scheme and host alone gets the request's path and query appended.
  if (rule.target.find('/', authority) == std::string::npos) return rule.target + request.target;
  return rule.target;
}

// A request can meet both kinds of rule: it is held first and then answered. The result has
// answered set only when the response has been filled in; after a hold alone it carries just the
// note.
Interception FaultSwitchboard::intercept(const httplib::Request& request, httplib::Response& response) {
  Interception interception;
  auto matches = [&](const FaultRule& rule) { return ruleMatches(rule, request.method, request.path); };

  auto held = std::find_if(rules_.begin(), rules_.end(),
                           [&](const FaultRule& rule) { return rule.action == FaultAction::Hold && matches(rule); });
  if (held != rules_.end()) {
    // Logged before the wait, so that a request that seems stuck can be explained while it is
    // still held.
    logNotice("holding " + request.method + " " + request.path + " for " + std::to_string(held->hold.count()) + " ms");
    hold(held->hold);
    interception.note = "fault: held " + std::to_string(held->hold.count()) + " ms";
  }

  auto answer = std::find_if(rules_.begin(), rules_.end(),
                             [&](const FaultRule& rule) { return rule.action != FaultAction::Hold && matches(rule); });
  if (answer == rules_.end()) return interception;

  // Joins the two notes, as in "fault: held 500 ms, fault: answer".
  if (!interception.note.empty()) interception.note += ", ";
  response.status = answer->status;
  if (answer->action == FaultAction::Redirect) {
    response.set_header("Location", locationFor(*answer, request));
    response.set_content("", "text/plain");
    interception.note += "fault: redirect";
  } else {
    response.set_content(answer->body, contentTypeFor(answer->body));
    interception.note += "fault: answer";
  }
  interception.answered = true;
  return interception;
}

}  // namespace emulator
