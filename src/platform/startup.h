#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// What main does first, in this order, before anything else runs.

// Opens each of the standard streams that is closed on the null device (POSIX
// descriptors 0, 1 and 2 on /dev/null; Windows: a missing standard handle set to NUL),
// so that no file the program opens later takes a standard stream's place and receives
// what is meant for standard output.
void openMissingStandardStreams();

// Sets this process up for the rest of the run:
// - no core file (POSIX: core size limit 0, which the cf child inherits; Windows: no
//   error dialog boxes either), since a core would hold the token and the keys;
// - a reader that went away or a file-size limit does not end the process; the write fails
//   instead (POSIX: SIGPIPE and SIGXFSZ ignored; child processes get them back at their
//   default, see SpawnOptions);
// - standard output and standard error keep their bytes (Windows: binary mode, no "\r\n"
//   added).
void prepareProcess();

// The command line as UTF-8. POSIX: argv as given. Windows: the UTF-16 command line
// (GetCommandLineW, CommandLineToArgvW) turned into UTF-8; argc and argv are not used.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Every environment variable of this process as it is now, as UTF-8 (Windows:
// GetEnvironmentStringsW), in the order the system lists them; entries without "=" and
// Windows' hidden "=C:" entries are left out.
std::vector<std::pair<std::string, std::string>> processEnvironment();

}  // namespace platform
