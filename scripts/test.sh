#!/usr/bin/env bash
# Builds everything from nothing and runs the whole test suite.
#   scripts/test.sh             g++ in build/, warnings as errors
#   scripts/test.sh --sanitize  clang 14 in build-clang/ under AddressSanitizer and
#                               UndefinedBehaviorSanitizer; the fuzz targets are built
#                               there too, for scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

case "${1:-}" in
  "")
    scripts/deps.sh
    configure_gcc_build
    build_dir=build
    ;;
  --sanitize)
    scripts/deps.sh clang-14 libclang-rt-14-dev
    configure_clang_build
    build_dir=build-clang
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize]" >&2
    exit 2
    ;;
esac

cmake --build "$build_dir" -j "$jobs"
run_test_suite "$build_dir"
