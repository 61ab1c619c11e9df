# Sourced by every script that builds, from the top of the checkout. Sets `jobs` and
# `cmake_launcher`, defines run_test_suite (ctest over a build folder; see there) and the
# configurations the scripts share:
#   configure_gcc_build    build/        g++, warnings as errors, tests and tools
#   configure_clang_build  build-clang/  clang 14 under AddressSanitizer and
#                                        UndefinedBehaviorSanitizer, with the fuzz targets
#   configure_windows_build build-windows/ MinGW-w64 for 64-bit Windows (scripts/windows.sh)
#   configure_arm64_build   build-arm64/   g++ for 64-bit ARM Linux (scripts/arm64.sh)
# Extra arguments of each are passed on to cmake.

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

# The 64-bit ARM build, cross-compiled against the sysroot scripts/arm64.sh unpacks in its
# folder; its programs run under qemu. A start under qemu costs far more than most tests, so
# each test program runs as a few shards, as in the sanitized build.
configure_arm64_build() {
  cmake -S . -B build-arm64 -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCIRRANE_WARNINGS_AS_ERRORS=ON -DCIRRANE_BUILD_TESTS=ON -DCIRRANE_BUILD_TOOLS=ON \
    -DCIRRANE_TEST_SHARDS=8 \
    "${cmake_launcher[@]}" "$@"
}

# What the sanitizers do on a report: stop, so that the run fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Runs the suite of a build folder with ctest: one line per passing test, failures in full
# (the "Start" line of each test says nothing that its result line does not).
#
# Root reads and writes whatever the permissions say, so the tests of an unreadable file
# or of a save that must fail skip when run as root: they begin with
# `if (testsupport::runningAsRoot()) GTEST_SKIP()`. Run as root (CI is), the suite leaves
# them out, and they run afterwards as the unprivileged user `nobody`, where each must
# run and pass: none may skip. Any other user runs them with the rest, as ever.
run_test_suite() { # BUILD_DIR
  local build_dir=$1 permission_tests=() filter=() leave_out=() joined=""
  if [ "$(id -u)" -eq 0 ]; then
    mapfile -t permission_tests < <(awk '
      /^TEST(_F|_P)?\(/ { name = $0; sub(/^TEST(_F|_P)?\(/, "", name); sub(/\).*/, "", name); sub(/, */, ".", name) }
      /if \(testsupport::runningAsRoot\(\)\) GTEST_SKIP\(\)/ { print name }' $(find tests -name '*_test.cpp' | sort))
  fi
  if [ "${#permission_tests[@]}" -gt 0 ]; then
    joined=$(IFS=:; echo "${permission_tests[*]}")
    if grep -q '^CIRRANE_TEST_SHARDS:STRING=[1-9]' "$build_dir/CMakeCache.txt"; then
      # Shards run whole programs: GoogleTest's own filter leaves the tests out there.
      filter=("GTEST_FILTER=-$joined")
    else
      # A CTest test per test, discovered when the suite runs: left out by name (a filter
      # in the environment would reach the discovery too, and the record it keeps).
      local alternatives
      alternatives=$(IFS='|'; echo "${permission_tests[*]}")
      leave_out=(-E "^(${alternatives//./\\.})\$")
    fi
  fi
  env "${filter[@]}" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${leave_out[@]}" |
    grep -v -E '^ +Start +[0-9]+: '
  [ "${#permission_tests[@]}" -gt 0 ] || return 0

  echo "== the ${#permission_tests[@]} permission tests as the user nobody"
  # A folder of its own that the user can enter, whatever the checkout's permissions,
  # holds a copy of the test program; the user's home and temporary files go there too.
  local scratch status=0 passed
  scratch=$(mktemp -d /tmp/cirrane-vpn-unprivileged.XXXXXX)
  chmod 0755 "$scratch"
  cp "$build_dir/tests/cirrane_vpn_tests" "$scratch/"
  mkdir -m 0700 "$scratch/home"
  chown nobody:nogroup "$scratch/home"
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$scratch/home" TMPDIR="$scratch/home" \
    "$scratch/cirrane_vpn_tests" --gtest_filter="$joined" >"$scratch/output" 2>&1 </dev/null || status=$?
  passed=$(grep -c '^\[       OK \]' "$scratch/output" || true)
  if [ "$status" -ne 0 ] || [ "$passed" -ne "${#permission_tests[@]}" ] || grep -q '^\[  SKIPPED \]' "$scratch/output"; then
    cat "$scratch/output" >&2
    rm -rf "$scratch"
    echo "FAILED: of the ${#permission_tests[@]} permission tests, $passed ran and passed as nobody (status $status)" >&2
    return 1
  fi
  grep '^\[       OK \]' "$scratch/output"
  rm -rf "$scratch"
  echo "== all ${#permission_tests[@]} permission tests ran and passed as nobody"
}
