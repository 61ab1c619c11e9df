/*
 * Hands out paths that the build defines as macros, through one function for each macro.
 */
#include "support/build_paths.h"

namespace testsupport {

const char* pluginExecutable() { return CIRRANE_BUILT_PLUGIN; }
const char* manualPage() { return CIRRANE_BUILT_MANUAL_PAGE; }
const char* buildDirectory() { return CIRRANE_BUILD_DIR; }
const char* cmakeCommand() { return CIRRANE_CMAKE_COMMAND; }

}  // namespace testsupport
