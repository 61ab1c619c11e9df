#!/usr/bin/env bash
# Formats every C++ source of the project with the checked-in .clang-format.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; fails and names each file that differs,
#                              then checks the folder layering of src/ (scripts/layering.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh clang-format-14
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')

case "${1:-}" in
  "")
    clang-format-14 -i "${files[@]}"
    ;;
  --check)
    clang-format-14 --dry-run --Werror "${files[@]}"
    echo "formatting: all ${#files[@]} files match .clang-format"
    scripts/layering.sh
    ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
