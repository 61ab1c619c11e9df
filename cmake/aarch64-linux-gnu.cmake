# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The libraries and headers of the target come from a sysroot, by default `sysroot/` in
# the build folder: Debian's arm64 packages unpacked there (scripts/arm64.sh makes it), so
# that nothing of the build machine's own packages has to change. Programs of the build
# run under qemu-aarch64 with that sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm64_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${arm64_triplet}-g++)
set(CMAKE_AR ${arm64_triplet}-gcc-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${arm64_triplet}-gcc-ranlib CACHE FILEPATH "Archive indexer")
set(CMAKE_STRIP ${arm64_triplet}-strip CACHE FILEPATH "Symbol stripper")

# The try_compile projects read this file again from a folder of their own: the sysroot
# is handed on to them rather than found again from the build folder.
if(NOT CIRRANE_ARM64_SYSROOT)
  set(CIRRANE_ARM64_SYSROOT ${CMAKE_BINARY_DIR}/sysroot)
endif()
set(CIRRANE_ARM64_SYSROOT ${CIRRANE_ARM64_SYSROOT} CACHE PATH "The arm64 packages' files, unpacked")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CIRRANE_ARM64_SYSROOT)
if(NOT EXISTS ${CIRRANE_ARM64_SYSROOT}/usr/include/aarch64-linux-gnu)
  message(FATAL_ERROR "No arm64 sysroot in ${CIRRANE_ARM64_SYSROOT} (scripts/arm64.sh makes it)")
endif()

# With the sysroot as the compiler's root, the build machine's /usr/include and /usr/lib
# leave the search: a header or library the sysroot lacks is an error, never an x86-64 one
# taken in its place. Debian's compiler also looks in the sysroot's multiarch folders,
# where the arm64 packages keep what differs per architecture (openssl/opensslconf.h).
set(CMAKE_SYSROOT ${CIRRANE_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${CIRRANE_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config of the build machine reads the sysroot's package files and puts the sysroot
# before the paths they name.
set(ENV{PKG_CONFIG_LIBDIR}
    "${CIRRANE_ARM64_SYSROOT}/usr/lib/${arm64_triplet}/pkgconfig:${CIRRANE_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CIRRANE_ARM64_SYSROOT})

# How the test programs and the manual-page generator are run on the build machine. qemu's
# GLib takes its small blocks from malloc, which a fork leaves in order (a forked child
# could otherwise wait for ever on a lock of GLib's own); the program does not see it.
set(CMAKE_CROSSCOMPILING_EMULATOR env G_SLICE=always-malloc qemu-aarch64 -U G_SLICE -L ${CIRRANE_ARM64_SYSROOT})
