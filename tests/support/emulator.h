#pragma once

#include <string>

namespace testsupport {

// The user-mode emulator the test programs and the programs they start run under, as the
// script that runs them names it in CIRRANE_TEST_EMULATOR (scripts/arm64.sh: the ARM
// build's tests under qemu-aarch64 on an x86-64 machine); empty when they run natively.
std::string emulator();

// The address space an emulator needs beside a program that may use up to `cap` (its
// translated code, its own heap and libraries, and the way it moves a growing block): a
// cap on a child's address space must leave room for it, or the emulator fails where the
// program would not. 0 when run natively.
unsigned long long emulatorAddressSpace(unsigned long long cap);

}  // namespace testsupport
