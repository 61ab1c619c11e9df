/*
 * Formats notices and finished requests as single lines and writes them to stderr. Client text is
 * escaped on the way into a line, and a lock shared by all writers keeps lines whole. For a failed
 * request, the message is taken back out of the JSON answer.
 */
#include "request_log.h"

#include <httplib.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "json_body.h"
#include "utc_time.h"
#include "util/strings.h"

namespace emulator {
namespace {

// Guards the write and flush together, so lines from different threads do not mix.
std::mutex logMutex;

// Targets and messages come from clients; escaping keeps one event on one line, and
// quotes inside a quoted field cannot end it early.
std::string printable(std::string_view text, size_t limit = 512, bool escapeQuotes = true) {
  std::string shown;
  for (char c : text.substr(0, limit)) {
    auto byte = static_cast<unsigned char>(c);
    // A quote becomes \x22. The backslash is escaped as well, so a client that sends those four
    // characters literally cannot make them look like an escaped quote.
    if (byte < 0x20 || byte == 0x7f || (escapeQuotes && (c == '"' || c == '\\'))) {
      shown += "\\x";
      util::appendHexByte(shown, byte);
    } else {
      shown += c;
    }
  }
  // The limit counts bytes of the input, so escaping can make the result longer than that.
  if (text.size() > limit) shown += "...";
  return shown;
}

void writeLine(const std::string& line) {
  std::lock_guard lock(logMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// An answer that is not a readable JSON error gives an empty text, so the request is still logged,
// just without a message.
std::string errorMessageOf(const httplib::Response& response) {
  if (response.status < 400 || response.get_header_value("Content-Type") != "application/json") return "";
  auto decoded = decodeJsonObject(response.body, "The answer");
  if (decoded.err) return "";
  auto message = decoded.value.find("message");
  if (message == decoded.value.end() || !message->is_string()) return "";
  return message->get<std::string>();
}

}  // namespace

void logNotice(std::string_view text) { writeLine("cirrane-vpn-emulator: " + printable(text, 1024, false) + "\n"); }

void logRequest(const httplib::Request& request, const httplib::Response& response, std::string_view note) {
  std::string line = tools::utcTimestampNow() + " " + request.remote_addr + " \"" + printable(request.method) + " " +
                     printable(request.target) + "\" " + std::to_string(response.status);
  line += " project=" + printable(request.get_header_value("X-Auth-Project-Id"), 64);
  if (response.has_header("Location")) line += " location=" + printable(response.get_header_value("Location"));
  // A note takes the place of the error message; the two never share a line.
  if (!note.empty()) {
    line += " [" + std::string(note) + "]";
  } else if (auto message = errorMessageOf(response); !message.empty()) {
    line += " \"" + printable(message) + "\"";
  }
  writeLine(line + "\n");
}

}  // namespace emulator
