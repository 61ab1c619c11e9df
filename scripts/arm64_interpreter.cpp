// The interpreter that binfmt_misc starts for a 64-bit ARM program while scripts/arm64.sh
// runs: it runs the program under qemu-aarch64 with the arm64 build's sysroot, so that the
// ARM programs a test or the build starts as children run as they would on ARM. The
// script compiles it for the build machine with the paths built in.
//
// Registered with the flag P, it is started as
//   INTERPRETER PROGRAM ARGV0 ARG...
// and hands ARGV0 on through qemu's -0. Nothing else changes on the way for the program: no
// environment variable is added or dropped (a shell in this place would add PWD), and the
// standard descriptors and the working folder are the caller's.
//
// qemu itself runs with G_SLICE=always-malloc. Its GLib hands out small blocks from a
// cache guarded by a lock of its own that fork does not take: when the program forks (a
// test starting a child) while another of its threads translates code, the child can
// inherit that lock held and wait on it for ever. Through malloc, whose locks fork takes,
// the child starts clean. The program sees the variable as the caller set it, or not at all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef CIRRANE_QEMU
#error "CIRRANE_QEMU must name qemu-aarch64 by its full path"
#endif
#ifndef CIRRANE_SYSROOT
#error "CIRRANE_SYSROOT must name the arm64 sysroot"
#endif

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM ARGV0 [ARGUMENT...] (started by binfmt_misc)\n", argv[0]);
    return 127;
  }
  char qemu[] = CIRRANE_QEMU;
  char libraries[] = "-L";
  char sysroot[] = CIRRANE_SYSROOT;
  char name[] = "-0";
  char unset[] = "-U";
  char set[] = "-E";
  char slice[] = "G_SLICE";
  const char* callers = std::getenv(slice);
  std::string keep = callers ? std::string(slice) + "=" + callers : std::string();
  std::vector<char*> args{qemu, libraries, sysroot, name, argv[2]};
  if (callers) {
    args.insert(args.end(), {set, keep.data()});
  } else {
    args.insert(args.end(), {unset, slice});
  }
  args.push_back(argv[1]);
  if (::setenv(slice, "always-malloc", 1) != 0) {
    std::perror("setenv");
    return 127;
  }
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(qemu, args.data());
  std::perror(qemu);
  return 127;
}
