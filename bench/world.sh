# Sourced by bench/run.sh and bench/callgrind.sh, after build_dir is set: a work folder
# removed at exit (with the fixture server, if one runs: its process in server_pid), and
# the world the host would give the plug-in: a home with a session naming the space, and
# a `cf` that only hands out a token.
# shellcheck shell=bash
plugin="$build_dir/cirrane-vpn"
fixture="$build_dir/bench/cirrane-vpn-fixture"

work=$(mktemp -d "/tmp/cirrane-vpn-${bench_name:-bench}-XXXXXX")
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/.cf" "$work/bin"
printf '{"ConfigVersion":3,"SpaceFields":{"Guid":"g","Name":"dev"}}\n' >"$work/home/.cf/config.json"
printf '#!/bin/sh\necho "bearer bench-token"\n' >"$work/bin/cf"
chmod 755 "$work/bin/cf"
export HOME="$work/home" CIRRANE_HOME="$work/home" CF_HOME="$work/home"
export PATH="$work/bin:$PATH"
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES CIRRANE_TRACE CIRRANE_COLOR
