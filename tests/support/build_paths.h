#pragma once

// Where the build put what the tests run. The paths are compiled into build_paths.cpp
// alone: every other test source stays free of them, so its compiled object is the same
// in every checkout and a compiler cache can share it between clones.
namespace testsupport {

const char* pluginExecutable();
const char* manualPage();
const char* buildDirectory();
const char* cmakeCommand();

}  // namespace testsupport

#define CIRRANE_VPN_EXE (::testsupport::pluginExecutable())
