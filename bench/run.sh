#!/usr/bin/env bash
# Measures what a listing costs with the plug-in and with the tools users would use
# otherwise, against one loopback fixture server, and writes the figures to
# bench/RESULTS.md (between the generated-results markers; the notes around them stay).
#
#   bench/run.sh           N = 10, 1,000 and 100,000; several minutes on two cores
#   bench/run.sh --smoke   N = 10, one run per command, results to bench/out/ only
#
# CIRRANE_BENCH_BUILD_DIR chooses the build directory (default: build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=full
case "${1:-}" in
  "") ;;
  --smoke) mode=smoke ;;
  *)
    echo "usage: bench/run.sh [--smoke]" >&2
    exit 2
    ;;
esac

scripts/deps.sh hyperfine jq bsdextrautils valgrind time curl python3-openstackclient python3-neutronclient

build_dir=${CIRRANE_BENCH_BUILD_DIR:-$root/build-bench}
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCIRRANE_BUILD_BENCH=ON \
  -DCIRRANE_BUILD_TESTS=OFF -DCIRRANE_BUILD_TOOLS=OFF "${cmake_launcher[@]}" >/dev/null
cmake --build "$build_dir" -j 2 --target cirrane-vpn cirrane-vpn-fixture
# shellcheck source=bench/world.sh
source bench/world.sh

if [ "$mode" = smoke ]; then
  sizes=(10)
  hf_runs=(--runs 1)
  os_runs=(--runs 1)
  callgrind_n=10
  out_dir="$root/bench/out"
  results="$out_dir/RESULTS-smoke.md"
else
  sizes=(10 1000 100000)
  # Short runs vary most with what else the machine does: take more of them.
  hf_runs=(--warmup 5 --min-runs 40)
  # The OpenStack client takes seconds for every run: a few runs tell where it stands.
  os_runs=(--warmup 1 --runs 5)
  callgrind_n=1000
  out_dir="$work"
  results="$root/bench/RESULTS.md"
fi
mkdir -p "$out_dir"

tab=$'\t'
# The pipeline prints the plug-in's columns, with long descriptions cut the same way.
jq_program='["Name","Description","Encryption Algorithm","PFS","IKE Version","Negotiation Mode","Auth Algorithm","Lifetime(Sec)"], (.ikepolicies[] | [.name, (.description // "" | if length > 18 then .[0:15] + "..." else . end), .encryption_algorithm, .pfs, .ike_version, .negotiation_mode, .auth_algorithm, .lifetime.value]) | @tsv'
headers="-H 'Accept: application/json' -H 'X-Auth-Token: bench-token' -H 'X-Auth-Project-Id: g'"
# The OpenStack client without an identity service: no authentication, the fixture as the
# network endpoint (it asks for /v2.0/vpn/ikepolicies, which the fixture serves too).
openstack_args="--os-auth-type none --os-endpoint"

start_server() {
  local n=$1
  "$fixture" --count "$n" --port 0 >"$work/server-$n.out" 2>"$work/server-$n.err" &
  server_pid=$!
  local tries=0
  while [ ! -s "$work/server-$n.out" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$server_pid" 2>/dev/null; then
      echo "fixture server did not start:" >&2
      cat "$work/server-$n.err" >&2
      exit 1
    fi
    sleep 0.1
  done
  port=$(head -n 1 "$work/server-$n.out")
  base="http://127.0.0.1:$port"
  url="$base/v3/vpns/ikepolicies"
}

# Peak resident memory of one run, in KiB.
peak_kib() {
  local report=$1
  shift
  /usr/bin/time -v -o "$report" "$@" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$report"
}

tsv="$work/results.tsv"
: >"$tsv"
printf 'kind\tn\tname\tmedian\tmin\tmax\tmean\truns\n' >"$tsv"

record_hyperfine() {
  local kind=$1 n=$2 json=$3
  jq -r --arg kind "$kind" --arg n "$n" \
    '.results[] | [$kind, $n, .command, .median, .min, .max, .mean, (.times | length)] | @tsv' "$json" >>"$tsv"
}

memory="$work/memory.tsv"
: >"$memory"
# Page faults of the plug-in's run per N: like the instruction count, steadier than time.
faults="$work/faults.tsv"
: >"$faults"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

for n in "${sizes[@]}"; do
  start_server "$n"
  export CF_VPN_ENDPOINT="$base"

  # Check what is measured: a listing that works, and one row per object everywhere.
  "$plugin" ikes >"$work/plugin-$n.txt"
  plugin_rows=$(($(wc -l <"$work/plugin-$n.txt") - 2))
  pipeline="curl -s '$url' $headers | jq -r '$jq_program' | column -t -s '$tab'"
  sh -c "$pipeline" >"$work/pipeline-$n.txt"
  pipeline_rows=$(($(wc -l <"$work/pipeline-$n.txt") - 1))
  openstack_cmd="openstack $openstack_args '$base' vpn ike policy list"
  sh -c "$openstack_cmd" >"$work/openstack-$n.txt"
  # A boxed table: a rule above and below the header and one at the end.
  openstack_rows=$(($(wc -l <"$work/openstack-$n.txt") - 4))
  if [ "$plugin_rows" -ne "$n" ] || [ "$pipeline_rows" -ne "$n" ] || [ "$openstack_rows" -ne "$n" ]; then
    echo "N=$n: the plug-in printed $plugin_rows rows, the pipeline $pipeline_rows and the OpenStack client" \
      "$openstack_rows; expected $n" >&2
    exit 1
  fi

  runs=("${hf_runs[@]}")
  if [ "$mode" = full ] && [ "$n" -ge 100000 ]; then runs=(--warmup 2 --min-runs 10); fi
  hyperfine "${runs[@]}" --output=pipe --style basic --export-json "$work/listing-$n.json" \
    -n cirrane-vpn "$plugin ikes" \
    -n curl "curl -s '$url' -o /dev/null" \
    -n "curl | jq | column" "$pipeline"
  record_hyperfine listing "$n" "$work/listing-$n.json"
  os_run=("${os_runs[@]}")
  if [ "$mode" = full ] && [ "$n" -ge 100000 ]; then os_run=(--runs 3); fi
  hyperfine "${os_run[@]}" --output=pipe --style basic --export-json "$work/openstack-$n.json" \
    -n curl "curl -s '$url' -o /dev/null" \
    -n openstack "$openstack_cmd"
  record_hyperfine openstack "$n" "$work/openstack-$n.json"

  printf '%s\tcirrane-vpn\t%s\n' "$n" "$(peak_kib "$work/mem-plugin-$n.txt" "$plugin" ikes)" >>"$memory"
  printf '%s\t%s\n' "$n" "$(awk -F': ' '/Minor .*page faults/ {print $2}' "$work/mem-plugin-$n.txt")" >>"$faults"
  printf '%s\tcurl\t%s\n' "$n" "$(peak_kib "$work/mem-curl-$n.txt" curl -s "$url" -o /dev/null)" >>"$memory"
  printf '%s\topenstack\t%s\n' "$n" "$(peak_kib "$work/mem-openstack-$n.txt" sh -c "exec $openstack_cmd")" >>"$memory"
  # Each stage of the pipeline measured in place, while the others run beside it.
  curl -s "$url" -H 'Accept: application/json' -H 'X-Auth-Token: bench-token' -H 'X-Auth-Project-Id: g' |
    /usr/bin/time -v -o "$work/mem-jq-$n.txt" jq -r "$jq_program" |
    /usr/bin/time -v -o "$work/mem-column-$n.txt" column -t -s "$tab" >/dev/null
  for stage in jq column; do
    printf '%s\t%s (in the pipeline)\t%s\n' "$n" "$stage" \
      "$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/mem-$stage-$n.txt")" >>"$memory"
  done

  if [ "$n" = "$callgrind_n" ]; then
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$plugin" ikes >/dev/null 2>"$work/callgrind.log"
    instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log")
  fi
  stop_server
done
unset CF_VPN_ENDPOINT

# Start-up alone: the metadata answer the host asks for, beside a program that does nothing.
hyperfine "${hf_runs[@]}" -N --output=pipe --style basic --export-json "$work/startup.json" \
  -n "cirrane-vpn SendMetadata" "$plugin SendMetadata" \
  -n /bin/true "/bin/true"
record_hyperfine startup 0 "$work/startup.json"
printf '0\tcirrane-vpn SendMetadata\t%s\n' "$(peak_kib "$work/mem-meta.txt" "$plugin" SendMetadata)" >>"$memory"
printf '0\t/bin/true\t%s\n' "$(peak_kib "$work/mem-true.txt" /bin/true)" >>"$memory"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------------------------------
# The report.
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
field() { # field KIND N NAME COLUMN
  awk -F'\t' -v k="$1" -v n="$2" -v name="$3" -v c="$4" \
    'NR > 1 && $1 == k && $2 == n && $3 == name { print $c; exit }' "$tsv"
}
grouped() { echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
peak() { awk -F'\t' -v n="$1" -v name="$2" '$1 == n && $2 == name { print $3; exit }' "$memory"; }
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit) ? "met" : "missed" }'; }

generated="$work/generated.md"
{
  echo "<!-- results:begin (written by bench/run.sh; edit outside these markers) -->"
  echo
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') ($mode mode), $(nproc) cores ($(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)), Linux $(uname -r)."
  echo "Load average before: $load_before; after: $load_after. Other work shares this machine, so"
  echo "times are noisy; the instruction count is the stable figure."
  echo
  echo "### Listings (\`cirrane-vpn ikes\` and the other tools, one hyperfine run per N)"
  echo
  echo "| N | command | median ms | min–max ms | runs | × curl | × pipeline | peak RSS MiB |"
  echo "|---:|---|---:|---:|---:|---:|---:|---:|"
  for n in "${sizes[@]}"; do
    curl_median=$(field listing "$n" curl 4)
    pipe_median=$(field listing "$n" "curl | jq | column" 4)
    for name in cirrane-vpn curl "curl | jq | column"; do
      median=$(field listing "$n" "$name" 4)
      if [ "$name" = "curl | jq | column" ]; then
        rss="jq $(mib "$(peak "$n" "jq (in the pipeline)")"), column $(mib "$(peak "$n" "column (in the pipeline)")")"
      else
        rss=$(mib "$(peak "$n" "$name")")
      fi
      echo "| $n | \`${name//|/\\|}\` | $(ms "$median") | $(ms "$(field listing "$n" "$name" 5)")–$(ms "$(field listing "$n" "$name" 6)") | $(field listing "$n" "$name" 8) | $(ratio "$median" "$curl_median") | $(ratio "$median" "$pipe_median") | $rss |"
    done
  done
  echo
  echo "### The OpenStack client (\`openstack vpn ike policy list\`, its own hyperfine run per N beside \`curl\`)"
  echo
  echo "| N | median ms | min–max ms | runs | × curl (same run) | × \`cirrane-vpn\` | peak RSS MiB |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
  for n in "${sizes[@]}"; do
    os_median=$(field openstack "$n" openstack 4)
    echo "| $n | $(ms "$os_median") | $(ms "$(field openstack "$n" openstack 5)")–$(ms "$(field openstack "$n" openstack 6)") | $(field openstack "$n" openstack 8) | $(ratio "$os_median" "$(field openstack "$n" curl 4)") | $(ratio "$os_median" "$(field listing "$n" cirrane-vpn 4)") | $(mib "$(peak "$n" openstack)") |"
  done
  echo
  echo "### Start-up"
  echo
  echo "| command | median ms | min–max ms | runs | peak RSS MiB |"
  echo "|---|---:|---:|---:|---:|"
  for name in "cirrane-vpn SendMetadata" /bin/true; do
    echo "| \`$name\` | $(ms "$(field startup 0 "$name" 4)") | $(ms "$(field startup 0 "$name" 5)")–$(ms "$(field startup 0 "$name" 6)") | $(field startup 0 "$name" 8) | $(mib "$(peak 0 "$name")") |"
  done
  echo
  echo "### Instructions"
  echo
  echo "\`cirrane-vpn ikes\` at N = $callgrind_n under \`valgrind --tool=callgrind\`: $(grouped "$instructions") instructions (the whole process, start-up included; \`cf\` not counted)."
  echo
  echo "Minor page faults of \`cirrane-vpn ikes\` (the run whose peak memory is shown): $(awk -F'\t' '{ printf "%sN = %s: %s", sep, $1, $2; sep = "; " }' "$faults")."
  echo
  echo "### Targets"
  echo
  if [ "$mode" = full ]; then
    r10=$(ratio "$(field listing 10 cirrane-vpn 4)" "$(field listing 10 curl 4)")
    r1k=$(ratio "$(field listing 1000 cirrane-vpn 4)" "$(field listing 1000 curl 4)")
    r100kcurl=$(ratio "$(field listing 100000 cirrane-vpn 4)" "$(field listing 100000 curl 4)")
    r100k=$(ratio "$(field listing 100000 cirrane-vpn 4)" "$(field listing 100000 "curl | jq | column" 4)")
    per1k=$(awk -v t="$(field listing 1000 cirrane-vpn 4)" 'BEGIN { printf "%.3f", t * 1e6 / 1000 }')
    per100k=$(awk -v t="$(field listing 100000 cirrane-vpn 4)" 'BEGIN { printf "%.3f", t * 1e6 / 100000 }')
    growth=$(ratio "$per100k" "$per1k")
    marginal=$(awk -v a="$(field listing 100000 cirrane-vpn 4)" -v b="$(field listing 1000 cirrane-vpn 4)" \
      'BEGIN { printf "%.3f", (a - b) * 1e6 / 99000 }')
    mem_plugin=$(peak 100000 cirrane-vpn)
    mem_jq=$(peak 100000 "jq (in the pipeline)")
    echo "| target | limit | this run | |"
    echo "|---|---:|---:|---|"
    echo "| N = 10: \`cirrane-vpn ikes\` / \`curl\` | ≤ 1.30 | $r10 | $(verdict "$r10" 1.30) |"
    echo "| N = 1,000: \`cirrane-vpn ikes\` / \`curl\` | ≤ 1.25 | $r1k | $(verdict "$r1k" 1.25) |"
    echo "| N = 100,000: \`cirrane-vpn ikes\` / \`curl\` | ≤ 2.00 | $r100kcurl | $(verdict "$r100kcurl" 2.00) |"
    echo "| N = 100,000: peak RSS of \`cirrane-vpn ikes\` | ≤ 25 MiB | $(mib "$mem_plugin") MiB | $(verdict "$(mib "$mem_plugin")" 25) |"
    echo "| N = 100,000: \`cirrane-vpn ikes\` / pipeline | ≤ 0.50 | $r100k | $(verdict "$r100k" 0.50) |"
    echo "| N = 100,000: peak RSS, \`cirrane-vpn\` / \`jq\` | < 1.00 | $(ratio "$mem_plugin" "$mem_jq") ($(mib "$mem_plugin") / $(mib "$mem_jq") MiB) | $(verdict "$(ratio "$mem_plugin" "$mem_jq")" 0.999) |"
    echo "| time per object, N = 100,000 / N = 1,000 | ≤ 1.50 | $growth ($per100k / $per1k µs) | $(verdict "$growth" 1.50) |"
    echo
    echo "Marginal cost per object between N = 1,000 and N = 100,000: $marginal µs."
  else
    echo "Not judged in smoke mode (one run per command)."
  fi
  echo
  echo "### Tools"
  echo
  echo "- $(hyperfine --version)"
  echo "- $(curl --version | head -n 1)"
  echo "- $(jq --version)"
  echo "- $(column --version)"
  echo "- openstack $(openstack --version 2>&1 | sed 's/^openstack //'), python3-neutronclient $(dpkg-query -W -f='${Version}' python3-neutronclient)"
  echo "- $(valgrind --version)"
  echo "- GNU time $(dpkg-query -W -f='${Version}' time)"
  echo "- $(c++ --version | head -n 1) (Release build)"
  echo
  echo "<!-- results:end -->"
} >"$generated"

if [ "$mode" = full ] && [ -f "$results" ] && grep -q '^<!-- results:begin' "$results"; then
  # Keep the hand-written notes, replace the generated block.
  awk -v gen="$generated" '
    /^<!-- results:begin/ { while ((getline line < gen) > 0) print line; skip = 1; next }
    /^<!-- results:end/ { skip = 0; next }
    !skip { print }
  ' "$results" >"$work/RESULTS.md"
  cp "$work/RESULTS.md" "$results"
else
  { echo "# Benchmark results"; echo; cat "$generated"; } >"$results"
fi
echo "Wrote $results"
