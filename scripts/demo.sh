#!/usr/bin/env bash
# A tour of all twenty commands against the local VPN service emulator, logged in through
# the stand-in `cf`, run the way the host runs the plug-in (`cirrane vpn ...`).
#   scripts/demo.sh           show the tour
#   scripts/demo.sh --check   the same, then check the output for the expected lines
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

check=no
[ "${1:-}" = "--check" ] && check=yes

scripts/deps.sh
configure_gcc_build >/dev/null
cmake --build build -j "$jobs" --target cirrane-vpn cirrane-vpn-emulator cf-stand-in cirrane-stand-in

work=$(mktemp -d)
emulator_pid=
cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/home" "$work/bin"
ln -s "$root/build/cirrane-vpn" "$work/bin/cirrane-vpn"
ln -s "$root/build/tools/cf/cf" "$work/bin/cf"
ln -s "$root/build/tools/cirrane/cirrane" "$work/bin/cirrane"
export HOME="$work/home" CIRRANE_HOME="$work/home" CF_HOME="$work/home"
export PATH="$work/bin:$PATH"
export CIRRANE_VPN_PLUGIN="$root/build/cirrane-vpn"
unset CIRRANE_TRACE CF_VPN_ENDPOINT

token="demo-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
psk="psk-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
"$root/build/tools/vpn-emulator/cirrane-vpn-emulator" --port 0 --token "$token" \
  >"$work/emulator.out" 2>"$work/emulator.log" &
emulator_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/emulator.out" ] && break
  sleep 0.1
done
port=$(head -n 1 "$work/emulator.out")
[ -n "$port" ] || { echo "the emulator did not start:" >&2; cat "$work/emulator.log" >&2; exit 1; }
export CF_VPN_ENDPOINT="http://127.0.0.1:$port"

transcript="$work/transcript.txt"
say() { printf '%s\n' "$*" | tee -a "$transcript"; }
run() {
  # The command as typed, with the secrets blanked out.
  local shown
  shown=$(printf '%q ' "$@")
  shown=${shown//"$psk"/********}
  shown=${shown//"$token"/********}
  say "\$ ${shown% }"
  set +e
  "$@" 2>&1 | tee -a "$transcript"
  local status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || say "(exit status $status)"
  say ""
}
vpn() { run cirrane vpn "$@"; }

say "# The VPN service emulator listens on $CF_VPN_ENDPOINT"
say "\$ cirrane login --api https://api.demo.example --token ******** --org demo-org --space demo-space --space-guid demo-space-guid"
cirrane login --api https://api.demo.example --token "$token" --org demo-org --space demo-space \
  --space-guid demo-space-guid 2>&1 | tee -a "$transcript"
say ""
run cirrane vpn help

say "# Create a gateway, an IKE policy and an IPsec policy"
vpn gateway-create gw1 -t ipsec
vpn ike-create office-ike -g gw1 -d "Head office IKE policy" -e aes-256 -p group14 -lv 7200
vpn ipsec-create office-ipsec -g gw1 -e aes-256 -auth sha256

say "# Update them: a rename, a new lifetime, a renamed gateway"
vpn ike-update office-ike -n hq-ike -d "Head office, renamed"
vpn ipsec-update office-ipsec -lv 28800
vpn gateway-update gw1 -n gw-main

say "# Connect a branch office"
vpn connection-create branch -g gw-main -k "$psk" -cip 203.0.113.10 -subnets '[10.10.0.0/16,10.20.0.0/16]' \
  -ike hq-ike -ipsec office-ipsec -d "Branch office"
vpn connection-update branch -as down -dpd-interval 20 -dpd-timeout 90

say "# List and show everything"
vpn gateways
vpn ikes
vpn ipsecs
vpn connections
vpn gateway gw-main
vpn ike hq-ike
vpn ipsec office-ipsec
vpn connection branch

say "# Mistakes: an algorithm the service refuses, and a policy that does not exist"
vpn ike-create weak -g gw-main -e des
vpn ipsec no-such-policy

say "# Delete everything again"
vpn connection-delete branch
vpn ipsec-delete office-ipsec
vpn ike-delete hq-ike
vpn gateway-delete gw-main
vpn gateways

if [ "$check" = yes ]; then
  expected=(
    "Gateway was created."
    "IKE was created."
    "IPSec was created."
    "IKE was updated."
    "IPSec was updated."
    "Gateway was updated."
    "Connection was created."
    "Connection was updated."
    "Getting connection 'branch' in space demo-space..."
    "Keep Alive Interval(Sec):"
    "Deleting gateway 'gw-main' in space demo-space..."
    "No resources were found."
    "(exit status 1)"
  )
  missing=0
  for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" "$transcript"; then
      echo "demo check: missing line: $line" >&2
      missing=1
    fi
  done
  if grep -qF -- "$psk" "$transcript" || grep -qF -- "$token" "$transcript"; then
    echo "demo check: a secret was shown" >&2
    missing=1
  fi
  [ "$(grep -c '^OK$' "$transcript")" -ge 12 ] || { echo "demo check: fewer than 12 successes" >&2; missing=1; }
  [ "$missing" -eq 0 ] && echo "demo check: all expected lines present"
  exit "$missing"
fi
