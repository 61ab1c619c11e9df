#!/usr/bin/env bash
# Builds the plug-in and its manual page in build/, makes the Debian package there and
# checks it with lintian.
#   scripts/package.sh          lintian runs when it is installed
#   scripts/package.sh --check  lintian must be installed and report nothing (CI)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

check=no
case "${1:-}" in
  "") ;;
  --check) check=yes ;;
  *)
    echo "usage: scripts/package.sh [--check]" >&2
    exit 2
    ;;
esac

# dpkg-shlibdeps (dpkg-dev) and file name the libraries the executable needs.
extras=(dpkg-dev file)
[ "$check" = yes ] && extras+=(lintian)
scripts/deps.sh "${extras[@]}"

configure_gcc_build >/dev/null
cmake --build build -j "$jobs" --target cirrane-vpn manual package_documents
rm -f build/cirrane-vpn_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/cirrane-vpn_*.deb)
echo "package: $deb"

if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed, so the package was not checked (scripts/deps.sh lintian installs it)"
  exit 0
fi
# An error or a warning fails the check; --info explains each tag it shows.
lintian --fail-on error,warning --info "$deb"
echo "lintian: no errors or warnings"
