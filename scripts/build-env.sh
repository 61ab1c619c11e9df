# Sourced by every script that builds, from the top of the checkout. Sets `jobs` and
# `cmake_launcher`, and defines the two configurations the scripts share:
#   configure_gcc_build    build/        g++, warnings as errors, tests and tools
#   configure_clang_build  build-clang/  clang 14 under AddressSanitizer and
#                                        UndefinedBehaviorSanitizer, with the fuzz targets
#   configure_windows_build build-windows/ MinGW-w64 for 64-bit Windows (scripts/windows.sh)
# Extra arguments of either are passed on to cmake.

jobs=$(nproc 2>/dev/null || echo 2)

# ccache, when installed, serves every compile. Paths under the top of this checkout are
# hashed relative to it and the build folder is left out of the hash, so another clone on
# the same machine (CI's, for one) reuses these compiles instead of repeating them.
# Without ccache the launcher is cleared, so a build folder made with it still works.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR
  CCACHE_BASEDIR=$(pwd)
  export CCACHE_NOHASHDIR=1
  cmake_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  cmake_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
fi

configure_gcc_build() {
  cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCIRRANE_WARNINGS_AS_ERRORS=ON -DCIRRANE_BUILD_TESTS=ON -DCIRRANE_BUILD_TOOLS=ON \
    "${cmake_launcher[@]}" "$@"
}

# One sanitized build serves the suite and the fuzz targets: libFuzzer needs clang and
# both sanitizers anyway. -O1 with line tables only is what the sanitizers recommend, and
# compiles faster than the debugging build. Starting the instrumented test executable
# costs about 0.2 s, more than most tests take, so each executable runs as a few shards
# of its tests instead of once per test.
configure_clang_build() {
  cmake -S . -B build-clang -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DCIRRANE_WARNINGS_AS_ERRORS=ON -DCIRRANE_BUILD_TESTS=ON -DCIRRANE_BUILD_TOOLS=ON \
    -DCIRRANE_SANITIZE=ON -DCIRRANE_FUZZ=ON -DCIRRANE_TEST_SHARDS=4 \
    "${cmake_launcher[@]}" "$@"
}

# The Windows console build, cross-compiled; its programs run under wine.
configure_windows_build() {
  cmake -S . -B build-windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCIRRANE_WARNINGS_AS_ERRORS=ON -DCIRRANE_BUILD_TESTS=ON -DCIRRANE_BUILD_TOOLS=ON \
    "${cmake_launcher[@]}" "$@"
}

# What the sanitizers do on a report: stop, so that the run fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
