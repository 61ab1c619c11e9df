#pragma once

#include <string>
#include <string_view>

#include "resource_kind.h"

namespace emulator {

// One answer of the service: a status and a JSON body.
struct Reply {
  int status = 200;
  Json body;

  bool succeeded() const { return status < 400; }
};

// The error body the plug-in decodes: statusText, moreInfo, message, exception and
// description, all texts.
Json errorBody(int status, std::string_view message);
Reply errorReply(int status, std::string message);
std::string_view reasonPhrase(int status);

// JSON text of a value. Names come from URLs and may hold bytes that are not UTF-8;
// they are replaced rather than letting the serializer throw.
std::string dumpJson(const Json& value);

// A user-supplied value inside a message: at most 64 bytes, control characters shown
// as '?', so an answer or a log line never carries terminal escapes or runaway text.
std::string quoteValue(std::string_view value);

}  // namespace emulator
