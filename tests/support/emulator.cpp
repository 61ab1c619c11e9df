#include "support/emulator.h"

#include <cstdlib>

namespace testsupport {

std::string emulator() {
  const char* name = std::getenv("CIRRANE_TEST_EMULATOR");
  return name == nullptr ? std::string() : std::string(name);
}

// qemu-aarch64 reserves its translation cache and maps its own libraries beside the
// program's memory. 512 MiB covers that, and a plug-in that grew without bound still meets
// the cap.
unsigned long long emulatorAddressSpace() { return emulator().empty() ? 0 : 512ull << 20; }

}  // namespace testsupport
