/*
 * Builds the service's error bodies and turns values into text for answers and messages. A status
 * is looked up in one table, which supplies the fixed wording around the caller's message.
 * Statuses that the table lacks fall back to general words, so an error body has the same five
 * members for every status.
 */
#include "reply.h"

namespace emulator {
namespace {

struct StatusWords {
  int status;
  std::string_view reason;
  std::string_view exception;
  std::string_view description;
  std::string_view moreInfo;
};

// A status needs an entry here to get its own wording; the lookup goes by number, so the order is
// free.
constexpr StatusWords statusWords[] = {
    {400, "Bad Request", "BadRequest", "The request is not valid.", "Correct the request and send it again."},
    {401, "Unauthorized", "Unauthorized", "The request carries no valid token.", "Log in again to get a fresh token."},
    {404, "Not Found", "NotFound", "The requested resource does not exist.",
     "List the collection to see which names exist."},
    {405, "Method Not Allowed", "MethodNotAllowed", "The resource does not support this method.",
     "Use GET, POST, PUT or DELETE."},
    {409, "Conflict", "Conflict", "The request conflicts with the current state of a resource.",
     "Change or remove the conflicting resource first."},
    {413, "Payload Too Large", "RequestEntityTooLarge", "The request body is too large.",
     "Request bodies are limited to 1 MiB."},
    {415, "Unsupported Media Type", "UnsupportedMediaType", "The request body is not JSON.",
     "Send the body with Content-Type: application/json."},
    {500, "Internal Server Error", "InternalServerError", "The service failed to process the request.",
     "Try again later."},
};

// Returns null for a status without an entry, which both callers must handle.
const StatusWords* wordsFor(int status) {
  for (const auto& words : statusWords) {
    if (words.status == status) return &words;
  }
  return nullptr;
}

}  // namespace

std::string_view reasonPhrase(int status) {
  const StatusWords* words = wordsFor(status);
  return words ? words->reason : std::string_view("Error");
}

Json errorBody(int status, std::string_view message) {
  const StatusWords* words = wordsFor(status);
  Json body = Json::object();
  body["statusText"] = std::string(reasonPhrase(status));
  // For an unlisted status such as 418 this is empty, while statusText and exception both read
  // "Error".
  body["moreInfo"] = std::string(words ? words->moreInfo : "");
  body["message"] = std::string(message);
  body["exception"] = std::string(words ? words->exception : "Error");
  body["description"] = std::string(words ? words->description : "The request failed.");
  return body;
}

Reply errorReply(int status, std::string message) { return Reply{status, errorBody(status, message)}; }

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string quoteValue(std::string_view value) {
  constexpr size_t limit = 64;
  std::string shown;
  for (char c : value) {
    // Where char is signed, bytes of multi-byte characters are negative and would pass for control
    // characters without this cast.
    auto byte = static_cast<unsigned char>(c);
    shown += (byte < 0x20 || byte == 0x7f) ? '?' : c;
  }
  if (shown.size() > limit) {
    // The limit counts bytes. After 63 ASCII letters, a two-byte character fills positions 63 and
    // 64; position 64 is a continuation byte, so the cut moves back to 63 and drops the character
    // whole. The dots and quotes are added on top of the limit.
    size_t cut = limit;
    // Never cut a multi-byte character in half.
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80) --cut;
    shown = shown.substr(0, cut) + "...";
  }
  return "'" + shown + "'";
}

}  // namespace emulator
