#include "platform/system_error.h"

#include <cstring>
#include <utility>

namespace platform {

SystemError systemError(std::string operation, int code, std::string path) {
  return SystemError{code, std::strerror(code), std::move(operation), std::move(path)};
}

}  // namespace platform
