#!/usr/bin/env bash
# The end-to-end set of the 64-bit ARM build, run by scripts/arm64.sh with aarch64
# registered in binfmt_misc (so the ARM plug-in starts like any program, under qemu).
#
# The ARM plug-in and the x86-64 plug-in of this machine run the same commands, in the
# same environment, against the service emulator on loopback, and must give the same bytes
# on standard output and standard error and the same exit status:
#   - a tour of the kinds of command (create, list, show, update, delete, a refusal), each
#     side against an emulator of its own started alike (same seed, so the same ids), with
#     only the emulators' ports told apart;
#   - listings of 1,000 and 100,000 IKE policies whose texts hold what a byte-wise reader
#     can get wrong where `char` is unsigned or the vector instructions differ (UTF-8 of
#     two, three and four bytes, CJK, quotes, backslashes, control characters), in four
#     locales, traced and not, both sides against one loopback server of this script.
# No secret (the token, the pre-shared key) may show in any output.
# Every failure is listed at the end and the script then exits with status 1.
#
#   tests/arm64/e2e.sh --plugin ARM_BINARY --reference X86_BINARY --cf CF --emulator EMULATOR
set -euo pipefail

plugin='' reference='' cf='' emulator=''
while [ $# -gt 0 ]; do
  case "$1" in
    --plugin) plugin=$2 ;;
    --reference) reference=$2 ;;
    --cf) cf=$2 ;;
    --emulator) emulator=$2 ;;
    *)
      echo "unknown option $1" >&2
      exit 2
      ;;
  esac
  shift 2
done
for f in "$plugin" "$reference" "$cf" "$emulator"; do
  if [ -z "$f" ] || [ ! -x "$f" ]; then
    echo "e2e.sh: missing program '$f'" >&2
    exit 2
  fi
done
plugin=$(realpath "$plugin") reference=$(realpath "$reference") cf=$(realpath "$cf") emulator=$(realpath "$emulator")

work=$(mktemp -d /tmp/cirrane-vpn-arm64-e2e.XXXXXX)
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

token="tok-arm64-e2e-$$"
psk="psk-arm64-e2e-$$"
home="$work/home"
mkdir -p "$home/.cf" "$work/bin" "$work/out"
cat >"$home/.cf/config.json" <<EOF
{
  "ConfigVersion": 3,
  "Target": "https://api.e2e.example",
  "ApiVersion": "2.75.0",
  "AccessToken": "bearer $token",
  "OrganizationFields": {"Guid": "org-guid", "Name": "org"},
  "SpaceFields": {"Guid": "space-guid-1", "Name": "espace-dév", "AllowSSH": false}
}
EOF
ln -s "$cf" "$work/bin/cf"

# Waits up to a minute for the server started last to write its port as the first line
# of WORK/NAME.port, and leaves the port in $port; a server that does not start ends the
# run, with its log (WORK/NAME.log).
wait_for_port() { # NAME
  port=
  for _ in $(seq 1 600); do
    port=$(head -n 1 "$work/$1.port" 2>/dev/null || true)
    [ -n "$port" ] && return
    sleep 0.1
  done
  echo "the server $1 did not start:" >&2
  cat "$work/$1.log" >&2
  exit 1
}

# Starts an emulator; its port is left in $port.
start_emulator() { # NAME ARGS...
  local name=$1
  shift
  "$emulator" --port 0 --seed 7 --token "$token" "$@" >"$work/$name.port" 2>"$work/$name.log" &
  pids+=($!)
  wait_for_port "$name"
}

# Runs one side with nothing of this script's environment but the run's own variables:
# out/NAME.{stdout,stderr,status}.
run_side() { # BINARY NAME PORT [VAR=VALUE...] -- ARGS...
  local binary=$1 name=$2 side_port=$3 vars=()
  shift 3
  while [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  shift
  local status=0
  env -i "PATH=$work/bin:/usr/bin:/bin" "HOME=$home" "CIRRANE_HOME=$home" "CF_HOME=$home" LANG=C \
    "CF_VPN_ENDPOINT=http://127.0.0.1:$side_port" "${vars[@]}" "$binary" "$@" \
    >"$work/out/$name.stdout" 2>"$work/out/$name.stderr" </dev/null || status=$?
  echo "$status" >"$work/out/$name.status"
}

# Requires the same bytes of both sides' runs SLUG.arm64 and SLUG.x86-64, with the ports
# PORT_ARM and PORT_X86 read as one.
compare() { # LABEL SLUG PORT_ARM PORT_X86
  local label=$1 slug=$2 differs=no part
  for part in stdout stderr status; do
    local mine="$work/out/$slug.arm64.$part" theirs="$work/out/$slug.x86-64.$part"
    if [ "$3" != "$4" ]; then
      sed -i "s/127\.0\.0\.1:$3\b/127.0.0.1:PORT/g" "$mine"
      sed -i "s/127\.0\.0\.1:$4\b/127.0.0.1:PORT/g" "$theirs"
    fi
    if ! cmp -s "$theirs" "$mine"; then
      differs=yes
      echo "--- $label: $part differs (x86-64, then arm64)" >&2
      diff "$theirs" "$mine" | head -n 20 >&2 || true
    fi
  done
  if [ "$differs" = yes ]; then fail "$label: the arm64 bytes differ from x86-64"; else pass "$label"; fi
  for part in stdout stderr; do
    if grep -qF -e "$token" -e "$psk" "$work/out/$slug.arm64.$part"; then fail "$label: a secret shows on $part"; fi
  done
  # The listings are large: what has been compared goes.
  rm -f "$work/out/$slug".*
}

# --- a tour of the kinds of command, each side against its own emulator
start_emulator tour-arm64
tour_arm=$port
start_emulator tour-x86-64
tour_x86=$port
same_on_both() { # LABEL [VAR=VALUE...] -- ARGS...
  local label=$1 slug
  shift
  slug=$(printf '%s' "$label" | tr -c 'A-Za-z0-9' '_')
  run_side "$reference" "$slug.x86-64" "$tour_x86" "$@"
  run_side "$plugin" "$slug.arm64" "$tour_arm" "$@"
  compare "$label" "$slug" "$tour_arm" "$tour_x86"
}
gateway="passerelle-été-東京"
same_on_both "metadata" -- SendMetadata
same_on_both "listing of nothing" -- gateways
same_on_both "create a gateway" -- gateway-create "$gateway" -t ipsec
same_on_both "create an IKE policy" -- ike-create "ike-ü" -g "$gateway" -d "Büro \"Nord\" 東京" -e aes-256 -lv 7200
same_on_both "create an IPsec policy" -- ipsec-create "ipsec-ü" -g "$gateway"
same_on_both "create a connection" -- connection-create "tünnel" -g "$gateway" -k "$psk"
same_on_both "listing of gateways" -- gateways
same_on_both "listing of connections, traced" CIRRANE_TRACE=true -- connections
same_on_both "show" -- ike "ike-ü"
same_on_both "update" -- ike-update "ike-ü" -n "ike-2" -lv 3600
same_on_both "show of a missing object" -- ipsec "absent-é"
same_on_both "deletion of a gateway in use" -- gateway-delete "$gateway"
same_on_both "delete" -- connection-delete "tünnel"
same_on_both "a usage error" -- ike-create
same_on_both "help" LANG=fr_FR.UTF-8 -- help

# --- large listings, both sides against one loopback server
# A listing the emulator could not hold (it reads its state file whole, up to 16 MiB) is
# served by a small server of this script: the answer is made once with a fixed
# generator, from a table of hard cases that both sizes hold many times, and written as
# the service might write it, escapes of every form included (\/, \u00e9, a surrogate
# pair).
serve_listing() { # COUNT
  python3 - "$1" "$work/listing-$1.port" <<'EOF'
import http.server, json, sys
count, port_file = int(sys.argv[1]), sys.argv[2]
names = ["ike-{}", "büro-{}", "東京-拠点-{}", "policy \"quoted\" {}", "back\\slash-{}", "tab\there-{}",
         "bell\x07-{}", "esc\x1b[31m-{}", "emoji-\U0001F600-{}", "zero\u200bwidth-{}", "e\u0301-combining-{}",
         "\u00ff\u00fe-{}", "한국어-{}", "del\x7f-{}", "nbsp\u00a0-{}", "x" * 70 + "-{}", "@ESCAPES@-{}"]
descriptions = ["", "Policy for the data centre in Düsseldorf", "São Paulo — migrated", "支店への予備回線",
                "line\nbreak", "@ESCAPES@ as written", "ünïcödé " * 12, "\x01\x02\x03 controls", "日本語と English"]
seed = 12345
def pick(choices):
    global seed
    seed = (seed * 1103515245 + 12345) % (1 << 31)
    return choices[seed % len(choices)]
policies = []
for i in range(count):
    policies.append({
        "id": "{:08x}-0000-4000-8000-{:012x}".format(i, i), "name": pick(names).format(i),
        "description": pick(descriptions), "tenant_id": "space-guid-1", "gateway_uuid": "gw-1",
        "auth_algorithm": pick(["sha1", "sha256", "sha384"]),
        "encryption_algorithm": pick(["3des", "aes-128", "aes-256"]), "pfs": pick(["group2", "group5", "group14"]),
        "ike_version": pick(["v1", "v2"]), "negotiation_mode": "main",
        "lifetime": {"units": "seconds", "value": pick([3600, 28800, 86400])}})
text = json.dumps({"ikepolicies": policies}, ensure_ascii=False, separators=(", ", ": "))
body = text.replace("@ESCAPES@", "\\/sl\\u00e9\\ud83d\\ude00\\u0041").encode()

class Listing(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        if self.path.split("?")[0] != "/v3/vpns/ikepolicies":
            self.send_error(404)
            return
        # No Date or Server header: the traces of two runs must be the same bytes.
        self.send_response_only(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Listing)
with open(port_file, "w") as out:
    out.write("%d\n" % server.server_address[1])
server.serve_forever()
EOF
}

for count in 1000 100000; do
  serve_listing "$count" 2>"$work/listing-$count.log" &
  pids+=($!)
  wait_for_port "listing-$count"
  listing_port=$port
  for locale in en_US.UTF-8 de_DE.UTF-8 ja_JP.UTF-8 zh_CN.UTF-8; do
    for trace in false true; do
      # The largest traced listing once, in the first locale: its trace adds the dump of
      # the answer's first mebibyte to a run that is long already, and the locale changes
      # none of the trace's bytes.
      [ "$count" = 100000 ] && [ "$trace" = true ] && [ "$locale" != en_US.UTF-8 ] && continue
      label="$count policies, $locale, traced $trace"
      slug=$(printf '%s' "$label" | tr -c 'A-Za-z0-9' '_')
      run_side "$reference" "$slug.x86-64" "$listing_port" "LANG=$locale" "CIRRANE_TRACE=$trace" -- ikes
      run_side "$plugin" "$slug.arm64" "$listing_port" "LANG=$locale" "CIRRANE_TRACE=$trace" -- ikes
      if [ "$(cat "$work/out/$slug.x86-64.status")" != 0 ]; then
        fail "$label: the x86-64 plug-in itself failed"
        head -c 2000 "$work/out/$slug.x86-64.stdout" "$work/out/$slug.x86-64.stderr" >&2
      fi
      lines=$(wc -l <"$work/out/$slug.x86-64.stdout")
      [ "$lines" -gt "$count" ] || fail "$label: only $lines lines listed"
      compare "$label" "$slug" "$listing_port" "$listing_port"
    done
  done
done

if [ "${#failures[@]}" -gt 0 ]; then
  echo "== ${#failures[@]} end-to-end check(s) failed:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "== arm64 end-to-end set: all passed"
