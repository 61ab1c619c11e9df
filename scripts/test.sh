#!/usr/bin/env bash
# Builds everything from nothing and runs the whole test suite.
#   scripts/test.sh             normal build, warnings as errors
#   scripts/test.sh --sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=OFF
build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  build_dir=build-sanitize
fi

scripts/deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCIRRANE_WARNINGS_AS_ERRORS=ON -DCIRRANE_BUILD_TESTS=ON -DCIRRANE_BUILD_TOOLS=ON \
  -DCIRRANE_SANITIZE="$sanitize"
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
