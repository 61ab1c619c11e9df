#!/usr/bin/env bash
# Runs two builds of the plug-in over the same commands against the VPN service emulator
# and compares everything they leave: standard output, standard error, exit status and
# trace file of every command, in several settings (untraced, traced to standard error, to
# a file, through -v; colours forced on and off; on a pseudo-terminal when `script` is
# there), a listing longer than the trace's dump among them. A structural change passes
# when nothing differs.
#   scripts/differential.sh OLD-EXECUTABLE [NEW-EXECUTABLE]
# NEW defaults to build/cirrane-vpn; the emulator and the stand-in cf come from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

[ $# -ge 1 ] || {
  echo "usage: scripts/differential.sh OLD-EXECUTABLE [NEW-EXECUTABLE]" >&2
  exit 2
}
old=$(realpath "$1")
new=$(realpath "${2:-build/cirrane-vpn}")
emulator="$root/build/tools/vpn-emulator/cirrane-vpn-emulator"
cf="$root/build/tools/cf/cf"
for program in "$old" "$new" "$emulator" "$cf"; do
  [ -x "$program" ] || {
    echo "differential: $program is missing (build it first)" >&2
    exit 2
  }
done

work=$(mktemp -d)
emulator_pid=
stop_emulator() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=
  fi
}
trap 'stop_emulator; rm -rf "$work"' EXIT INT TERM

token="differential-token-0123456789"
psk="differential-psk-secret"
port=

# A fresh emulator with the same ids on every start; extra arguments are its canned answers.
serve() {
  stop_emulator
  "$emulator" --port 0 --seed 7 --token "$token" "$@" >"$work/emulator.out" 2>"$work/emulator.log" &
  emulator_pid=$!
  : >"$work/emulator.out"
  for _ in $(seq 1 100); do
    [ -s "$work/emulator.out" ] && break
    sleep 0.05
  done
  port=$(head -n 1 "$work/emulator.out")
  [ -n "$port" ] || {
    echo "differential: the emulator did not start" >&2
    cat "$work/emulator.log" >&2
    exit 1
  }
}

# The commands of one pass, one a line, arguments separated by blanks; "@" stands for
# no argument at all.
normal_commands() {
  cat <<EOF
@
SendMetadata
help
gateways
gateway-create gw1 -t ipsec
gateway-create gw1 -t ipsec
ike-create office-ike -g gw1 -d Head-office-IKE-policy-with-a-long-description -e aes-256 -p group14 -lv 7200
ipsec-create office-ipsec -g gw1 -e aes-256 -auth sha256
ike-update office-ike -n hq-ike -d renamed
ipsec-update office-ipsec -lv 28800
gateway-update gw1 -n gw-main
connection-create branch -g gw-main -k $psk -cip 203.0.113.10 -subnets [10.10.0.0/16,10.20.0.0/16] -ike hq-ike -ipsec office-ipsec -d Branch
connection-update branch -as down -dpd-interval 20 -dpd-timeout 90 -k $psk
gateways
ikes
ipsecs
connections
gateway gw-main
ike hq-ike
ipsec office-ipsec
connection branch
ike-create weak -g gw-main -e des
ipsec no-such-policy
gateway-delete gw-main
gateway-frob x
frob-create x
ike-update
ike-update x -q
ike x extra
ike-create x -g
gateway-create g --service-endpoint
ike x -pd
connection-create x -pd
ikes --service-endpoint http://user:pass@127.0.0.1:1
connection-delete branch
ipsec-delete office-ipsec
ike-delete hq-ike
gateway-delete gw-main
gateways
EOF
}

# Answers the emulator would never give: control characters in listed and shown values
# and in a failure's message, a body that is no JSON, an answer of an unknown shape.
hostile_answers=(
  --answer 'GET /v3/vpns/connections=200:{"connections":[{"name":"c\u001b[31mred","description":"\u009b2J and a long description","admin_state":"up\u0007"}]}'
  --answer 'GET /v3/vpns/ikepolicies=500:{"message":"broken \u001b]0;title\u0007 service"}'
  --answer 'GET /v3/vpns/ipsecpolicies=200:{"ipsecpolicy":{"name":"p\u001bq","lifetime":{"value":3600,"units":"seconds"}}}'
  --answer 'GET /v3/vpns/gateways=502:<html>bad gateway</html>'
  --answer 'DELETE /v3/vpns/gateways=200:[1,2]'
  --answer 'POST /v3/vpns/gateways=200:{"weird":1}'
)
hostile_commands() {
  cat <<EOF
connections
ikes
ipsec p
gateways
gateway g
gateway-delete g
gateway-create g
EOF
}

# A space whose policy listing is longer than the trace's dump shows (about 1.6 MB), most
# of every description copies of the bearer token at shifting places, so that the point
# where the dump is cut most likely falls inside one; and a listing answered with a
# success other than 200.
large_state() { # FILE
  local tokens="x$token$token$token$token$token$token$token$token$token$token" i
  {
    printf '{"format":"cirrane-vpn-emulator/1","gateways_created":0,"spaces":{"space-guid":{"ikepolicies":['
    for i in $(seq 1 4000); do
      [ "$i" = 1 ] || printf ','
      printf '{"name":"ike-%d","id":"id-%d","description":"%s%.*s","pfs":"group14","lifetime":{"units":"seconds","value":%d}}' \
        "$i" "$i" "$tokens" $((i % ${#token})) "$token" "$i"
    done
    printf '],"ipsecpolicies":[],"gateways":[],"ipsec_site_connections":[]}}}'
  } >"$1"
}
large_answers=(
  --answer 'GET /v3/vpns/gateways=203:{"gateways":[{"name":"g1","type":"ipsec","subnets":{"allSingleContainers":["a"]}}]}'
)
large_commands() {
  cat <<EOF
ikes
ike ike-2001
gateways
EOF
}

# Runs `program` over `commands` in the setting named `mode`, into folder `out`.
run_pass() {
  local program=$1 mode=$2 commands=$3 out=$4
  local run="$work/run"
  rm -rf "$run"
  mkdir -p "$run/home" "$run/bin" "$out"
  ln -s "$cf" "$run/bin/cf"
  local -a settings=("HOME=$run/home" "CIRRANE_HOME=$run/home" "CF_HOME=$run/home" "PATH=$run/bin:/usr/bin:/bin"
    "CF_VPN_ENDPOINT=http://127.0.0.1:$port" "LANG=C")
  local verbose=""
  case "$mode" in
    plain) ;;
    colors) settings+=("CIRRANE_COLOR=true") ;;
    trace-stderr) settings+=("CIRRANE_TRACE=true" "CIRRANE_COLOR=false") ;;
    trace-file) settings+=("CIRRANE_TRACE=$run/trace.log" "CIRRANE_COLOR=true") ;;
    trace-unopenable) settings+=("CIRRANE_TRACE=$run/no/such/folder/trace.log") ;;
    verbose-flag) verbose="-v" ;;
    quiet-flag) settings+=("CIRRANE_TRACE=true") verbose="-v=false" ;;
    tty) settings+=("TERM=dumb") ;;
  esac
  env -i "${settings[@]}" "$cf" demo-login --api https://api.diff.example --token "$token" --org o --space s \
    --space-guid space-guid >/dev/null 2>&1
  local n=0 line
  while IFS= read -r line; do
    n=$((n + 1))
    local -a words=()
    [ "$line" = "@" ] || read -r -a words <<<"$line"
    # -v goes after the NAME of commands that take one, as a user would type it.
    [ -n "$verbose" ] && [ ${#words[@]} -ge 1 ] && words+=("$verbose")
    local status=0
    if [ "$mode" = tty ]; then
      local quoted
      quoted=$(printf '%q ' "$program" "${words[@]}")
      env -i "${settings[@]}" script -qec "$quoted" /dev/null >"$out/$n.out" 2>"$out/$n.err" </dev/null || status=$?
    else
      env -i "${settings[@]}" "$program" "${words[@]}" >"$out/$n.out" 2>"$out/$n.err" </dev/null || status=$?
    fi
    echo "$status" >"$out/$n.status"
    if [ -e "$run/trace.log" ]; then
      mv "$run/trace.log" "$out/$n.trace"
    fi
  done <<<"$commands"
  # What differs between two runs and says nothing of the program: the emulator's port,
  # the Date header of its answers and the time the HTTP library took to be refused.
  sed -i -e "s/127\.0\.0\.1:$port/127.0.0.1:PORT/g" -e 's/^Date: .*/Date: (date)/' \
    -e 's/ after [0-9]* ms: / after (time) ms: /' "$out"/* 2>/dev/null || true
}

modes=(plain colors trace-stderr trace-file trace-unopenable verbose-flag quiet-flag)
if command -v script >/dev/null 2>&1; then modes+=(tty); fi

failed=0
compared=0
for mode in "${modes[@]}"; do
  for set in normal hostile large; do
    for side in old new; do
      program=$old
      [ "$side" = new ] && program=$new
      if [ "$set" = normal ]; then
        serve
        run_pass "$program" "$mode" "$(normal_commands)" "$work/$side/$mode-$set"
      elif [ "$set" = hostile ]; then
        serve "${hostile_answers[@]}"
        run_pass "$program" "$mode" "$(hostile_commands)" "$work/$side/$mode-$set"
      else
        large_state "$work/large-state.json"
        serve --state "$work/large-state.json" "${large_answers[@]}"
        run_pass "$program" "$mode" "$(large_commands)" "$work/$side/$mode-$set"
      fi
    done
    compared=$((compared + $(find "$work/new/$mode-$set" -name '*.status' | wc -l)))
    if ! diff -r "$work/old/$mode-$set" "$work/new/$mode-$set" >"$work/diff.txt"; then
      echo "differential: $mode/$set differs:" >&2
      head -n 60 "$work/diff.txt" >&2
      failed=1
    fi
  done
done
stop_emulator
if [ "$failed" -eq 0 ]; then
  echo "differential: $compared runs in ${#modes[@]} settings, the same stdout, stderr, trace and status"
fi
exit "$failed"
