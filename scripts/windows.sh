#!/usr/bin/env bash
# Cross-builds the Windows console build in build-windows/ and tests it under wine:
#   1. the unit tests (one Windows test program);
#   2. the end-to-end set (tests/windows/e2e.sh): cirrane-vpn.exe under wine against the
#      service emulator built for this machine, on loopback, with the stand-in `cf`
#      cross-built as cf.exe and found through WINEPATH.
# Then makes the zip (cpack) and checks that it holds the executable, the README and the
# copyright text.
# Wine gets a prefix of its own under build-windows/, set up without any window (no
# DISPLAY, no Mono or Gecko installer), and one persistent wineserver for the whole run, so
# each program starts in a fraction of a second; that server is stopped at the end,
# whatever happens. Needs no standard input and no display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

scripts/deps.sh g++-mingw-w64-x86-64-posix wine64 googletest libz-mingw-w64-dev python3

# The emulator runs on this machine, from the usual build, beside the Linux plug-in and
# cf that the end-to-end set compares the Windows ones with.
configure_gcc_build >/dev/null
cmake --build build -j "$jobs" --target cirrane-vpn cirrane-vpn-emulator cf-stand-in

build="build-windows"
configure_windows_build >/dev/null
cmake --build "$build" -j "$jobs"

# Debian's wine64 keeps its programs in wine's own folder, not on PATH.
wine_dir=/usr/lib/wine
[ -x "$wine_dir/wine64" ] || { echo "wine64 is not in $wine_dir" >&2; exit 1; }
export WINE="$wine_dir/wine64" WINESERVER="$wine_dir/wineserver"
export WINEPREFIX="$root/$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

stop_wineserver() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}
trap stop_wineserver EXIT
trap 'exit 130' INT TERM

mkdir -p "$WINEPREFIX"
# The server outlives this script's commands: it must not hold their output open.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
# wineboot sets the prefix up the first time, and every time starts wine's own services:
# started later by a test program, they would inherit its output and keep the pipe of
# whoever reads it (ctest) open after the program ends.
[ -f "$WINEPREFIX/system.reg" ] || echo "== setting up the wine prefix $WINEPREFIX"
"$WINE" wineboot -i </dev/null >/dev/null 2>&1

echo "== unit tests under wine"
ctest --test-dir "$build" --output-on-failure </dev/null

echo "== end-to-end set under wine"
tests/windows/e2e.sh \
  --plugin "$root/$build/cirrane-vpn.exe" \
  --cf "$root/$build/tools/cf/cf.exe" \
  --emulator "$root/build/tools/vpn-emulator/cirrane-vpn-emulator" \
  --linux-plugin "$root/build/cirrane-vpn" \
  --linux-cf "$root/build/tools/cf/cf" </dev/null

echo "== the zip"
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$(find "$build" -maxdepth 1 -name "cirrane-vpn_*_windows_amd64.zip" | head -n 1)
[ -n "$zip_file" ] || { echo "FAILED: cpack made no cirrane-vpn_<version>_windows_amd64.zip" >&2; exit 1; }
listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip_file")
for member in cirrane-vpn.exe README.md copyright; do
  if ! grep -q "/$member\$" <<<"$listing"; then
    echo "FAILED: $zip_file lacks $member; it holds:" >&2
    echo "$listing" >&2
    exit 1
  fi
done
# Only the system's own DLLs may be needed: the rest is linked in.
imports=$(x86_64-w64-mingw32-objdump -p "$build/cirrane-vpn.exe" | sed -n 's/^\tDLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
for dll in $imports; do
  case "$dll" in
    kernel32.dll | user32.dll | advapi32.dll | winhttp.dll | ws2_32.dll | shell32.dll | ole32.dll | msvcrt.dll | \
      api-ms-win-*.dll | ucrtbase.dll | bcrypt.dll | crypt32.dll | secur32.dll) ;;
    *)
      echo "FAILED: cirrane-vpn.exe needs $dll, which Windows does not have" >&2
      exit 1
      ;;
  esac
done
echo "== Windows build: all passed ($zip_file)"
