#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs each of them in turn.
#   scripts/fuzz.sh            every target for 60 seconds
#   scripts/fuzz.sh SECONDS    every target for SECONDS seconds
# The targets live in the sanitized build that `scripts/test.sh --sanitize` makes
# (build-clang/), so after it nothing is compiled again. Each target starts from its seed
# corpus in fuzz/corpus/<target>/; what it learns goes to build-clang/runs/<target>/corpus/
# and crashing inputs to build-clang/runs/<target>/crashes/, so the checked-in seeds never
# change. As many targets run at once as the machine has cores, each as one job; their
# reports are printed in the targets' order once all have ended.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

scripts/deps.sh clang-14 libclang-rt-14-dev

build_dir=build-clang
configure_clang_build >/dev/null
cmake --build "$build_dir" --target fuzzers -j "$jobs"

root=$(pwd)

# Runs one target; its report and its status go to files in its folder of runs.
run_target() { # TARGET SEEDS
  local target=$1 seeds=$2 work="$root/$build_dir/runs/$1" status=0
  mkdir -p "$work/corpus" "$work/crashes"
  rm -f "$work/report" "$work/status"
  {
    echo "== $target: ${seconds}s"
    # With -jobs the fuzzer runs in a child process that writes its log to fuzz-0.log in
    # the current directory, hence the directory of its own.
    if ! (cd "$work" && "$root/$build_dir/fuzz/$target" "$work/corpus" "$root/$seeds" \
        -max_total_time="$seconds" -jobs=1 -workers=1 -rss_limit_mb=4096 -max_len=65536 \
        -artifact_prefix="$work/crashes/" -print_final_stats=1 >"$work/run.log" 2>&1); then
      tail -n 60 "$work/fuzz-0.log" || true
      status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/fuzz-0.log" || true
  } >"$work/report" 2>&1
  echo "$status" >"$work/status"
}

targets=()
for seeds in fuzz/corpus/*/; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  targets+=("$(basename "$seeds")")
  run_target "${targets[-1]}" "$seeds" &
done
wait

failed=()
for target in "${targets[@]}"; do
  work="$root/$build_dir/runs/$target"
  cat "$work/report"
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || failed+=("$target")
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found crashes in: ${failed[*]} (inputs under $build_dir/runs/*/crashes/)" >&2
  exit 1
fi
echo "fuzzing: every target ran ${seconds}s without a crash"
