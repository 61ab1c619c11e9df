#include "platform/paths.h"

namespace platform {

PathStyle nativePathStyle() { return PathStyle::Windows; }

std::string homeDirectory(const VariableLookup& variable) {
  // HOMEDRIVE and HOMEPATH together name the home folder a domain may move elsewhere
  // (a network share); USERPROFILE is the local profile. HOME means nothing here.
  std::string home = variable("HOMEDRIVE") + variable("HOMEPATH");
  if (!home.empty()) return home;
  return variable("USERPROFILE");
}

}  // namespace platform
