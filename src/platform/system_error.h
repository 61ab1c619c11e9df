#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace platform {

// How the failure of a system call becomes a util::Error at the edge of this layer. Two
// wordings, both kept from the program's first releases since users and scripts read them:
// a failure on a path reads "open /a/b: no such file or directory" (the reason's first
// letter lower-cased unless it starts an acronym), the failure of a step that names no
// path reads "pipe: Too many open files" (the reason as the system words it).

// The cause that an errno value stands for; the values no caller tells apart are Other.
util::Cause causeOfErrno(int code);
// The C library's text for an errno value ("No such file or directory").
std::string errnoText(int code);

util::Error pathFailure(std::string_view operation, std::string_view path, std::string_view reason, util::Cause cause);
util::Error pathFailure(std::string_view operation, std::string_view path, int code);
util::Error stepFailure(std::string_view operation, std::string_view reason, util::Cause cause = util::Cause::Other);
util::Error stepFailure(std::string_view operation, int code);

}  // namespace platform
