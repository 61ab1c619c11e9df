/*
 * Supplies the POSIX path style and finds the home directory, turning to the password database
 * only when HOME is empty.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/paths.h"

namespace platform {

PathStyle nativePathStyle() { return PathStyle::Posix; }

std::string homeDirectory(const VariableLookup& variable) {
  std::string home = variable("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  // A return of 0 with a null result means no entry. pw_dir points into buf, so it is copied into
  // the returned string before buf goes.
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return "";
}

}  // namespace platform
