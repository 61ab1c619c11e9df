#!/usr/bin/env bash
# What one more policy costs `cirrane-vpn ikes`, counted by valgrind instead of timed:
# instructions, branches and mispredicted branches (callgrind's branch simulator) of the
# whole process at N = 1,000 and N = 100,000, and per policy
# (N = 100,000 − N = 1,000) / 99,000. On a machine shared with other work these counts
# stay put where wall times do not.
#
#   bench/callgrind.sh             prints a Markdown table of the figures
#   bench/callgrind.sh --keep DIR  also keeps callgrind's output files in DIR
#
# It builds in the same Release directory as bench/run.sh (CIRRANE_BENCH_BUILD_DIR,
# default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

keep=
case "${1:-}" in
  "") ;;
  --keep)
    keep=${2:?usage: bench/callgrind.sh [--keep DIR]}
    mkdir -p "$keep"
    keep=$(cd "$keep" && pwd)
    ;;
  *)
    echo "usage: bench/callgrind.sh [--keep DIR]" >&2
    exit 2
    ;;
esac

scripts/deps.sh valgrind

build_dir=${CIRRANE_BENCH_BUILD_DIR:-$root/build-bench}
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCIRRANE_BUILD_BENCH=ON \
  -DCIRRANE_BUILD_TESTS=OFF -DCIRRANE_BUILD_TOOLS=OFF "${cmake_launcher[@]}" >/dev/null
cmake --build "$build_dir" -j 2 --target cirrane-vpn cirrane-vpn-fixture >/dev/null
bench_name=callgrind
# shellcheck source=bench/world.sh
source bench/world.sh

# Totals of one run: instructions, branches (conditional and indirect) and their
# mispredictions, as callgrind's summary line gives them.
count() {
  local n=$1
  # Emptied first: the server's own redirection may come after the wait below has looked,
  # which would find the port of the run before.
  : >"$work/server.out"
  "$fixture" --count "$n" --port 0 >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  local tries=0
  while [ ! -s "$work/server.out" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$server_pid" 2>/dev/null; then
      echo "fixture server did not start:" >&2
      cat "$work/server.err" >&2
      exit 1
    fi
    sleep 0.1
  done
  export CF_VPN_ENDPOINT="http://127.0.0.1:$(head -n 1 "$work/server.out")"
  local out="$work/callgrind-$n.out"
  valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file="$out" "$plugin" ikes \
    >"$work/rows-$n.txt" 2>"$work/callgrind-$n.log"
  stop_server
  local rows=$(($(wc -l <"$work/rows-$n.txt") - 2))
  if [ "$rows" -ne "$n" ]; then
    echo "N=$n: the plug-in printed $rows rows" >&2
    exit 1
  fi
  [ -z "$keep" ] || cp "$out" "$keep/"
  # events: Ir Bc Bcm Bi Bim
  awk '/^events:/ { for (i = 2; i <= NF; ++i) col[$i] = i - 1 }
       /^summary:/ { print $(col["Ir"] + 1), $(col["Bc"] + 1) + $(col["Bi"] + 1), $(col["Bcm"] + 1) + $(col["Bim"] + 1) }' "$out"
}

read -r ir_small br_small mis_small < <(count 1000)
read -r ir_large br_large mis_large < <(count 100000)

per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (a - b) / 99000 }'; }
grouped() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }

echo "| \`cirrane-vpn ikes\` | instructions | branches | simulated mispredicts |"
echo "|---|---:|---:|---:|"
echo "| N = 1,000 | $(grouped "$ir_small") | $(grouped "$br_small") | $(grouped "$mis_small") |"
echo "| N = 100,000 | $(grouped "$ir_large") | $(grouped "$br_large") | $(grouped "$mis_large") |"
echo "| per policy | $(per "$ir_large" "$ir_small") | $(per "$br_large" "$br_small") | $(per "$mis_large" "$mis_small") |"
