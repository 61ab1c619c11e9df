/*
 * Builds util::Error values from errno codes. The overloads that take a code look up its text and
 * its cause, then hand both to the overload that takes words, so each of the two message layouts
 * is written in one place. A caller that already has its words enters at that second overload.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Lower-cases the first letter of "No such file", but not of an acronym.
std::string lowerFirst(std::string_view text) {
  std::string reason(text);
  // Only the ASCII letters A to Z count, whatever the locale. "No" becomes "no", two capitals in a
  // row stay as they are, and a text of one capital is lowered too.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

}  // namespace

util::Cause causeOfErrno(int code) {
  switch (code) {
    case ENOENT:
      return util::Cause::NotFound;
    case ELOOP:
      return util::Cause::LinkRefused;
    case EISDIR:
      return util::Cause::NotRegularFile;
    case EFBIG:
      return util::Cause::TooLarge;
    default:
      return util::Cause::Other;
  }
}

std::string errnoText(int code) { return std::strerror(code); }

util::Error pathFailure(std::string_view operation, std::string_view path, std::string_view reason, util::Cause cause) {
  return util::Error(std::string(operation) + " " + std::string(path) + ": " + lowerFirst(reason), cause);
}

util::Error pathFailure(std::string_view operation, std::string_view path, int code) {
  return pathFailure(operation, path, errnoText(code), causeOfErrno(code));
}

util::Error stepFailure(std::string_view operation, std::string_view reason, util::Cause cause) {
  return util::Error(std::string(operation) + ": " + std::string(reason), cause);
}

util::Error stepFailure(std::string_view operation, int code) {
  return stepFailure(operation, errnoText(code), causeOfErrno(code));
}

}  // namespace platform
