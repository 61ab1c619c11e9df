/*
 * Holds the tokens the service accepts: configure fills the set from the command line and a file,
 * and accepts looks tokens up in it. An empty set lets any non-empty token pass, so configure must
 * have succeeded before accepts is asked.
 */
#include "auth.h"

#include <sstream>

#include "platform/files.h"

namespace emulator {
namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

util::Error TokenCheck::configure(const std::vector<std::string>& tokens,
                                  const std::optional<std::filesystem::path>& tokenFile) {
  for (const auto& token : tokens) {
    if (token.empty()) return util::Error("--token needs a non-empty value");
    accepted_.insert(token);
  }
  if (!tokenFile) return {};

  auto content = platform::readWholeFile(tokenFile->string());
  if (content.err) return util::Error("cannot read the token file " + tokenFile->string(), content.err.cause());
  std::istringstream lines(content.value);
  std::string line;
  size_t found = 0;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a Windows line end, which would otherwise become part
    // of the token.
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    accepted_.insert(line);
    ++found;
  }
  // Without this error a file of blank and comment lines could leave the set empty, and then any
  // non-empty token would pass.
  if (found == 0) return util::Error("the token file " + tokenFile->string() + " holds no token");
  return {};
}

bool TokenCheck::accepts(const std::string& token) const {
  if (token.empty()) return false;
  return acceptsAnyToken() || accepted_.count(token) > 0;
}

}  // namespace emulator
