#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace host {

// Runs `program` with `arguments` (argv[0] not included) on this process's own standard
// streams and waits for it. The value is its exit status (128 + the signal number when a
// signal ended it); the error says why it could not be started. While it runs, this
// process ignores the keyboard's interrupt and quit, so they reach the program alone, as
// with a shell.
util::Result<int> runAttached(const std::string& program, const std::vector<std::string>& arguments);

// The same with standard output captured into `output`.
util::Result<int> runCapturing(const std::string& program, const std::vector<std::string>& arguments,
                               std::string& output);

// The first executable file called `name` in the folders of PATH.
std::optional<std::string> findOnPath(const std::string& name);

// The folder of this process's executable.
std::optional<std::string> ownFolder();

bool isExecutableFile(const std::string& path);

}  // namespace host
