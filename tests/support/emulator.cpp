#include "support/emulator.h"

#include <cstdlib>

namespace testsupport {

std::string emulator() {
  const char* name = std::getenv("CIRRANE_TEST_EMULATOR");
  return name == nullptr ? std::string() : std::string(name);
}

// qemu-aarch64 reserves its translation cache and maps its own libraries beside the
// program's memory: 512 MiB covers that. And where the kernel moves a growing block to a
// larger place in one step (mremap), qemu first maps the new place and only then lets go
// of the old one, so a block grown to near the cap needs about half the cap again for a
// moment. A plug-in that grew without bound still meets the cap.
unsigned long long emulatorAddressSpace(unsigned long long cap) {
  return emulator().empty() ? 0 : (512ull << 20) + cap / 2;
}

}  // namespace testsupport
