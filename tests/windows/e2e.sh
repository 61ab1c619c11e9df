#!/usr/bin/env bash
# The end-to-end set of the Windows console build, run by scripts/windows.sh with wine set
# up (WINE, WINESERVER, WINEPREFIX and a running wineserver).
#
# The Windows plug-in runs under wine against the service emulator of this machine on
# loopback, with the stand-in cf.exe found through WINEPATH. Most cases run the same
# commands through the Linux plug-in against a second emulator started alike (same seed,
# so the same ids) and require the same bytes on standard output and standard error, and
# the same exit status, with only the emulators' ports told apart. Every failure is
# listed at the end and the script then exits with status 1.
#
#   tests/windows/e2e.sh --plugin EXE --cf CF_EXE --emulator EMULATOR --linux-plugin BINARY \
#                        --linux-cf CF
set -euo pipefail

plugin='' cf_exe='' emulator='' linux_plugin='' linux_cf=''
while [ $# -gt 0 ]; do
  case "$1" in
    --plugin) plugin=$2 ;;
    --cf) cf_exe=$2 ;;
    --emulator) emulator=$2 ;;
    --linux-plugin) linux_plugin=$2 ;;
    --linux-cf) linux_cf=$2 ;;
    *)
      echo "unknown option $1" >&2
      exit 2
      ;;
  esac
  shift 2
done
for f in "$plugin" "$cf_exe" "$emulator" "$linux_plugin" "$linux_cf"; do
  if [ -z "$f" ] || [ ! -x "$f" ]; then
    echo "e2e.sh: missing program '$f'" >&2
    exit 2
  fi
done
plugin=$(realpath "$plugin") cf_exe=$(realpath "$cf_exe") emulator=$(realpath "$emulator")
linux_plugin=$(realpath "$linux_plugin") linux_cf=$(realpath "$linux_cf")
: "${WINE:?}" "${WINEPREFIX:?}"

work=$(mktemp -d /tmp/cirrane-vpn-windows-e2e.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=()
fail() {
  failures+=("$1")
  echo "FAIL: $1" >&2
}
pass() { echo "ok: $1"; }

# The Windows name of a file of this machine: wine's drive Z: is the root folder.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

token="tok-windows-e2e-$$"
space="espace-dév"

# A session of the stand-in cf: the token it hands out and the targeted space.
write_session() { # HOME_DIR SPACE_NAME
  mkdir -p "$1/.cf"
  cat >"$1/.cf/config.json" <<EOF
{
  "ConfigVersion": 3,
  "Target": "https://api.e2e.example",
  "ApiVersion": "2.75.0",
  "AccessToken": "bearer $token",
  "OrganizationFields": {"Guid": "org-guid", "Name": "org"},
  "SpaceFields": {"Guid": "space-guid-1", "Name": "$2", "AllowSSH": false}
}
EOF
}

# Starts an emulator; its port is left in $port.
start_emulator() { # NAME ARGS...
  local name=$1
  shift
  "$emulator" --port 0 --seed 7 --token "$token" "$@" >"$work/$name.port" 2>"$work/$name.log" &
  pids+=($!)
  wait_for_port "$name"
}

# Waits for the first line of $work/NAME.port, which a server writes once it listens, and
# leaves it in $port. A loaded machine may take seconds to start one.
wait_for_port() { # NAME
  port=
  for _ in $(seq 1 1200); do
    port=$(head -n 1 "$work/$1.port" 2>/dev/null || true)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || {
    echo "the server $1 did not start:" >&2
    cat "$work/$1.log" >&2
    exit 1
  }
}

home="$work/home"
write_session "$home" "$space"
mkdir -p "$work/linux-bin" "$work/out"
ln -s "$linux_cf" "$work/linux-bin/cf"

start_emulator linux
linux_port=$port
start_emulator windows
windows_port=$port

# The environment of a run: the host's settings and the session in $home, no trace. The
# Linux side starts from nothing; the Windows side keeps what wine itself needs, and a
# UTF-8 locale, in which wine reads the arguments and variables it hands to the program
# as UTF-16 (the plug-in itself reads no locale variable on Windows).
linux_vars=("PATH=$work/linux-bin:/usr/bin:/bin" "HOME=$home" "CIRRANE_HOME=$home" "CF_HOME=$home" "LANG=C"
  "CF_VPN_ENDPOINT=http://127.0.0.1:$linux_port")
windows_vars=("WINEPATH=$(winpath "$(dirname "$cf_exe")")" "HOME=$home" "CIRRANE_HOME=$(winpath "$home")"
  "CF_HOME=$(winpath "$home")" "LANG=C.UTF-8" "LC_ALL=C.UTF-8" "CF_VPN_ENDPOINT=http://127.0.0.1:$windows_port")
windows_unset=(CIRRANE_TRACE CF_TRACE SSL_CERT_FILE SSL_CERT_DIR CF_STAND_IN_HOLD)

# The env command for a run: BASE variables, then EXTRA ones, where "NAME=VALUE" sets (the
# later wins) and "!NAME" removes a variable.
env_command() { # CLEAR(yes/no) BASE... -- EXTRA...
  local clear=$1 unset_names=() assignments=()
  shift
  local item
  for item in "$@"; do
    case "$item" in
      --) ;;
      !*) unset_names+=("${item#!}") ;;
      *) assignments+=("$item") ;;
    esac
  done
  local command=(env)
  [ "$clear" = yes ] && command+=(-i)
  [ "$clear" = yes ] || for item in "${windows_unset[@]}" "${unset_names[@]}"; do command+=(-u "$item"); done
  for item in "${assignments[@]}"; do
    local name=${item%%=*} dropped=no
    for unset_name in "${unset_names[@]}"; do [ "$name" = "$unset_name" ] && dropped=yes; done
    [ "$dropped" = yes ] || command+=("$item")
  done
  printf '%s\0' "${command[@]}"
}

# Runs one side: out/NAME.{stdout,stderr,status}.
run_side() { # linux|windows NAME [VAR=VALUE | !VAR...] -- ARGS...
  local side=$1 name=$2 extra=()
  shift 2
  while [ "$1" != -- ]; do
    extra+=("$1")
    shift
  done
  shift
  local command=()
  if [ "$side" = linux ]; then
    mapfile -d '' command < <(env_command yes "${linux_vars[@]}" -- "${extra[@]}")
    command+=("$linux_plugin")
  else
    mapfile -d '' command < <(env_command no "${windows_vars[@]}" -- "${extra[@]}")
    command+=("$WINE" "$plugin")
  fi
  local status=0
  "${command[@]}" "$@" >"$work/out/$name.stdout" 2>"$work/out/$name.stderr" </dev/null || status=$?
  echo "$status" >"$work/out/$name.status"
}
run_linux() { run_side linux "$@"; }
run_windows() { run_side windows "$@"; }

# The ports of the two emulators are the one thing that may differ.
normalised() { # FILE
  sed -e "s/127\.0\.0\.1:$linux_port/127.0.0.1:PORT/g" -e "s/127\.0\.0\.1:$windows_port/127.0.0.1:PORT/g" \
    -e "s/localhost:$linux_port/localhost:PORT/g" -e "s/localhost:$windows_port/localhost:PORT/g" "$1"
}

# Runs ARGS on both sides with the same extra variables and requires the same output.
same_on_both() { # LABEL [VAR=VALUE...] -- ARGS...
  local label=$1
  shift
  local slug
  slug=$(printf '%s' "$label" | tr -c 'A-Za-z0-9' '_')
  run_linux "$slug.linux" "$@"
  run_windows "$slug.windows" "$@"
  compare_sides "$label" "$slug"
}

# Requires the same output of the runs out/SLUG.linux and out/SLUG.windows.
compare_sides() { # LABEL SLUG
  local label=$1 slug=$2 differs=no
  for part in stdout stderr status; do
    if ! cmp -s <(normalised "$work/out/$slug.linux.$part") <(normalised "$work/out/$slug.windows.$part"); then
      differs=yes
      echo "--- $label: $part differs (Linux, then Windows)" >&2
      diff <(normalised "$work/out/$slug.linux.$part") <(normalised "$work/out/$slug.windows.$part") | head -n 40 >&2 ||
        true
    fi
  done
  if [ "$differs" = yes ]; then fail "$label: Windows output differs from Linux"; else pass "$label"; fi
}

contains() { # LABEL FILE TEXT
  if grep -qF -- "$3" "$2"; then pass "$1"; else
    fail "$1: '$3' not in $(basename "$2")"
    head -n 20 "$2" >&2
  fi
}

# --- the metadata answer to the host
same_on_both "SendMetadata" -- SendMetadata
contains "SendMetadata names the namespace" "$work/out/SendMetadata.windows.stdout" '"Namespaces":[{"Name":"vpn"'

# --- every kind of command, with non-ASCII names in the space and the resources
gateway="passerelle-été-東京"
same_on_both "listing of nothing" -- gateways
same_on_both "create" -- gateway-create "$gateway" -t ipsec
same_on_both "listing" -- gateways
same_on_both "show" -- gateway "$gateway"
same_on_both "update" -- gateway-update "$gateway" -n "$gateway-2"
same_on_both "create with a pre-shared key" -- connection-create "tünnel" -g "$gateway-2" -k "psk-e2e-secret-1"
same_on_both "show of a missing object" -- ike "absent-é"
same_on_both "delete" -- connection-delete "tünnel"
same_on_both "delete of the gateway" -- gateway-delete "$gateway-2"
contains "the created name is shown as typed" "$work/out/create.windows.stdout" "$gateway"
contains "the space name is shown as stored" "$work/out/listing.windows.stdout" "in space $space"

# --- the trace, to standard error and to a file
same_on_both "trace to standard error" CIRRANE_TRACE=true -- ikes
contains "the trace shows the request" "$work/out/trace_to_standard_error.windows.stderr" "GET /v3/vpns/ikepolicies HTTP/1.1"
contains "the trace shows the response head" "$work/out/trace_to_standard_error.windows.stderr" "HTTP/1.1 200 OK"
run_linux trace-file.linux CIRRANE_TRACE="$work/trace-linux.txt" -- ipsecs
run_windows trace-file.windows CIRRANE_TRACE="$(winpath "$work/trace-windows.txt")" -- ipsecs
if cmp -s <(normalised "$work/trace-linux.txt") <(normalised "$work/trace-windows.txt"); then
  pass "trace to a file"
else
  fail "trace to a file: Windows trace differs from Linux"
  diff <(normalised "$work/trace-linux.txt") <(normalised "$work/trace-windows.txt") | head -n 40 >&2 || true
fi
contains "the trace file hides the token" "$work/trace-windows.txt" "X-Auth-Token: [PRIVATE DATA HIDDEN]"
for f in "$work"/out/*.windows.* "$work/trace-windows.txt"; do
  if grep -qF -- "$token" "$f" || grep -qF -- "psk-e2e-secret-1" "$f"; then fail "a secret shows in $(basename "$f")"; fi
done

# A server that sends raw bytes (raw_service.py): the answers it knows are files in
# $answers, and it logs the request line of every request to $work/NAME.requests.
raw_service=$(dirname "$(realpath "$0")")/raw_service.py
answers="$work/answers"
mkdir -p "$answers"
# Starts the raw server; its port is left in $port.
start_raw_service() { # NAME
  python3 "$raw_service" "$answers" "$work/$1.requests" >"$work/$1.port" 2>"$work/$1.log" &
  pids+=($!)
  wait_for_port "$1"
}

# --- through a proxy: the request line it receives names the URL as given, without a port
# the user never wrote; for https the tunnel names the host and the scheme's port. The
# proxy refuses every request with 502.
start_raw_service proxy
proxy_port=$port
proxy_case() { # LABEL ENDPOINT EXPECTED_REQUEST_LINE
  local label=$1 endpoint=$2 expected=$3 side line slug
  slug=proxy-$(printf '%s' "$label" | tr -c 'A-Za-z0-9' '_')
  for side in linux windows; do
    : >"$work/proxy.requests"
    run_side "$side" "$slug.$side" "CF_VPN_ENDPOINT=$endpoint" "HTTP_PROXY=http://127.0.0.1:$proxy_port" \
      "HTTPS_PROXY=http://127.0.0.1:$proxy_port" -- ikes
    line=$(head -n 1 "$work/proxy.requests")
    if [ "$line" = "$expected" ]; then pass "proxy: $label: the $side request line"; else
      fail "proxy: $label: the $side side sent '$line', not '$expected'"
    fi
  done
  # A refused tunnel is told in each library's words; a plain answer alike.
  if [ "${endpoint%%:*}" = http ]; then compare_sides "proxy: $label" "$slug"; fi
}
proxy_case "http without a port" http://vpn.example.test \
  "GET http://vpn.example.test/v3/vpns/ikepolicies HTTP/1.1"
proxy_case "http with a port" http://vpn.example.test:8080 \
  "GET http://vpn.example.test:8080/v3/vpns/ikepolicies HTTP/1.1"
proxy_case "https without a port" https://vpn.example.test "CONNECT vpn.example.test:443 HTTP/1.1"
proxy_case "https with a port" https://vpn.example.test:8443 "CONNECT vpn.example.test:8443 HTTP/1.1"

# --- broken answers, from the raw server; both sides ask the same server, each case
# under a path of its own, traced and untraced.
listing='{"ikepolicies":[{"name":"office","description":"d"}]}'
json_head='HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n'
chunked_head="${json_head}Transfer-Encoding: chunked\r\n\r\n"
# Writes the answer NAME: printf FORMAT ARGS.
answer() { # NAME FORMAT ARGS...
  local name=$1
  shift
  # shellcheck disable=SC2059
  printf "$@" >"$answers/$name.http"
}
answer length-shorter-than-the-body "${json_head}Content-Length: 30\r\n\r\n%s" "$listing"
answer cut-in-a-value "${json_head}Content-Length: ${#listing}\r\n\r\n%s" "${listing:0:26}"
answer cut-short-of-the-length "${json_head}Content-Length: 500\r\n\r\n%s" "${listing:0:21}"
answer chunk-size-not-hex "${chunked_head}%s\r\n0\r\n\r\n" "$listing"
start_raw_service broken
broken_port=$port
for case_path in "$answers"/*.http; do
  name=$(basename "$case_path" .http)
  endpoint="CF_VPN_ENDPOINT=http://127.0.0.1:$broken_port/$name"
  same_on_both "broken answer: $name" "$endpoint" -- ikes
  same_on_both "broken answer: $name, traced" "$endpoint" CIRRANE_TRACE=true -- ikes
done
# What WinHTTP cannot tell apart from another answer gives the Linux output of that one:
# wine ends a chunked body cut by the close as if it were whole, and reads a chunk size
# made of letters that are no hexadecimal digits as 0.
nearer_case() { # NAME TWIN FORMAT ARGS... (the twin's bytes)
  local name=$1 twin=$2
  shift 2
  answer "$twin" "$@"
  run_linux "nearer-$name.linux" "CF_VPN_ENDPOINT=http://127.0.0.1:$broken_port/$twin" -- ikes
  run_windows "nearer-$name.windows" "CF_VPN_ENDPOINT=http://127.0.0.1:$broken_port/$name" -- ikes
  sed -i "s|/$twin|/$name|g" "$work/out/nearer-$name.linux."*
  compare_sides "broken answer: $name, as $twin" "nearer-$name"
}
answer closed-inside-a-chunk "${chunked_head}40\r\n%s" '{"ikepolicies":[{"name":'
nearer_case closed-inside-a-chunk whole-chunks-cut-in-a-value "${chunked_head}18\r\n%s\r\n0\r\n\r\n" \
  '{"ikepolicies":[{"name":'
answer closed-between-chunks "${chunked_head}10\r\n%s\r\n" '{"ikepolicies":['
nearer_case closed-between-chunks whole-chunks-cut-in-the-list "${chunked_head}10\r\n%s\r\n0\r\n\r\n" \
  '{"ikepolicies":['
answer chunk-size-of-letters "${chunked_head}zz\r\n%s\r\n0\r\n\r\n" "$listing"
nearer_case chunk-size-of-letters no-chunks "${chunked_head}0\r\n\r\n"
answer error-with-a-chunk-size-of-letters \
  'HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n<html>\r\n0\r\n\r\n'
nearer_case error-with-a-chunk-size-of-letters error-in-one-chunk \
  'HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n0\r\n\r\n'

# --- HTTPS to localhost: wine checks DNS names only, and trusts what its prefix's root
# store holds besides the host's bundle, so the test authority goes into the prefix.
pki="$work/pki"
mkdir -p "$pki"
(
  cd "$pki"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=cirrane-e2e-ca
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost
  printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' >ext.cnf
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext.cnf
  # A server vouched for by an authority nobody trusts.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger-ca.key -out stranger-ca.pem -days 2 -subj /CN=stranger-ca
  openssl x509 -req -in server.csr -CA stranger-ca.pem -CAkey stranger-ca.key -CAcreateserial -out stranger.pem \
    -days 2 -extfile ext.cnf
) >/dev/null 2>&1
# The registry form of a certificate store entry: the certificate as property 32.
python3 - "$pki/ca.pem" "$pki/ca.reg" <<'EOF'
import base64, hashlib, struct, sys
pem = open(sys.argv[1]).read()
der = base64.b64decode("".join(l for l in pem.splitlines() if "CERTIFICATE" not in l))
blob = struct.pack("<III", 32, 1, len(der)) + der
key = hashlib.sha1(der).hexdigest().upper()
with open(sys.argv[2], "w", newline="\r\n") as reg:
    reg.write("Windows Registry Editor Version 5.00\n\n")
    reg.write("[HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\%s]\n" % key)
    reg.write('"Blob"=hex:%s\n' % ",".join("%02x" % b for b in blob))
EOF
"$WINE" reg import "$(winpath "$pki/ca.reg")" >/dev/null 2>&1 </dev/null || fail "the test authority could not be trusted"
start_emulator tls --tls-cert "$pki/server.pem" --tls-key "$pki/server.key"
tls_port=$port
run_windows https CF_VPN_ENDPOINT="https://localhost:$tls_port" -- gateways
if [ "$(cat "$work/out/https.status")" = 0 ]; then pass "HTTPS to a trusted localhost"; else
  fail "HTTPS to a trusted localhost ended with status $(cat "$work/out/https.status")"
  cat "$work/out/https.stdout" "$work/out/https.stderr" >&2
fi
start_emulator stranger --tls-cert "$pki/stranger.pem" --tls-key "$pki/server.key"
stranger_port=$port
run_windows untrusted CF_VPN_ENDPOINT="https://localhost:$stranger_port" -- gateways
contains "an unknown authority is refused" "$work/out/untrusted.stdout" \
  "Get \"https://localhost:$stranger_port/v3/vpns/gateways\": SSL certificate problem: unable to get local issuer certificate"
[ "$(cat "$work/out/untrusted.status")" = 1 ] || fail "an unknown authority: status $(cat "$work/out/untrusted.status"), not 1"

# --- the Windows home rule: without CIRRANE_HOME and CF_HOME the settings are found under
# HOMEDRIVE + HOMEPATH (else USERPROFILE), and HOME means nothing to the plug-in there.
# Wine sets those three itself for every program (C:\users\NAME), so the run puts the
# session in that folder of the prefix and another one where HOME points.
profile_windows=$("$WINE" cmd /c 'echo %HOMEDRIVE%%HOMEPATH%' </dev/null 2>/dev/null | tr -d '\r')
profile=$("$WINE" winepath -u "$profile_windows" </dev/null 2>/dev/null | tr -d '\r')
if [ -z "$profile" ] || [ ! -d "$profile" ]; then
  fail "home rule: wine names no home folder ('$profile_windows')"
else
  write_session "$profile" "space-of-the-windows-home"
  write_session "$work/unix-home" "space-of-HOME"
  run_windows home "HOME=$work/unix-home" "!CIRRANE_HOME" "!CF_HOME" -- gateways
  contains "home rule: HOMEDRIVE and HOMEPATH" "$work/out/home.stdout" "in space space-of-the-windows-home..."
  [ "$(cat "$work/out/home.status")" = 0 ] || fail "home rule: status $(cat "$work/out/home.status"), not 0"
  rm -rf "${profile:?}/.cf"
fi

# --- an interrupt while cf runs: cf ends, its temporary trace file (made when the trace
# goes to a file) is removed, and the plug-in ends as an interrupted console program does.
# A background command of a script starts with SIGINT ignored: env gives it back its
# default, so the interrupt reaches wine, which turns it into a Ctrl-C.
hold="$work/cf-holds.txt"
mapfile -d '' interrupt_command < <(env_command no "${windows_vars[@]}" -- "CF_STAND_IN_HOLD=$(winpath "$hold")" \
  "CIRRANE_TRACE=$(winpath "$work/interrupt-trace.txt")")
"${interrupt_command[0]}" --default-signal=INT "${interrupt_command[@]:1}" "$WINE" "$plugin" gateways \
  >"$work/out/interrupt.stdout" 2>"$work/out/interrupt.stderr" </dev/null &
plugin_pid=$!
pids+=("$plugin_pid")
for _ in $(seq 1 600); do
  [ -s "$hold" ] && break
  sleep 0.05
done
if [ ! -s "$hold" ]; then
  fail "interrupt: cf.exe never started"
else
  cf_trace=$(cat "$hold")
  kill -INT "$plugin_pid"
  ended=no
  for _ in $(seq 1 600); do
    if ! kill -0 "$plugin_pid" 2>/dev/null; then
      ended=yes
      break
    fi
    sleep 0.05
  done
  status=0
  if [ "$ended" = yes ]; then wait "$plugin_pid" || status=$?; fi
  # Ended as the console's default handling ends a program: exit code 0xC000013A, of
  # which wine hands the low byte (58) to this machine.
  if [ "$ended" = no ]; then
    fail "interrupt: the plug-in did not end"
  elif [ "$status" -ne 58 ]; then
    fail "interrupt: the plug-in ended with status $status, not 58 (0xC000013A)"
  else
    pass "interrupt ends the plug-in as Ctrl-C does"
  fi
  unix_trace=$cf_trace
  case "$cf_trace" in [A-Za-z]:\\*) unix_trace=$("$WINE" winepath -u "$cf_trace" 2>/dev/null </dev/null || true) ;; esac
  if [ -n "$cf_trace" ] && [ -n "$unix_trace" ] && [ ! -e "$unix_trace" ]; then
    pass "interrupt removes cf's temporary file"
  else
    fail "interrupt: cf's temporary file '$cf_trace' ($unix_trace) is still there or unknown"
  fi
fi

echo
if [ "${#failures[@]}" -gt 0 ]; then
  echo "FAILED: ${#failures[@]} end-to-end check(s) of the Windows build:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "All end-to-end checks of the Windows build passed."
