#pragma once

#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace emulator {

// The emulator's log on stderr, one line per event so that tests and people can grep
// it. Request lines carry method, target, status, project and the error message; never
// a header value other than the project, and never a body, which keeps tokens and
// pre-shared keys out of it.
void logNotice(std::string_view text);
void logRequest(const httplib::Request& request, const httplib::Response& response, std::string_view note);

}  // namespace emulator
