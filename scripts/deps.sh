#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing when they are
# all present already (so a second run costs nothing and needs no network).
#   scripts/deps.sh                the packages every build needs
#   scripts/deps.sh PACKAGE...     those and optional extras (clang-14 for the sanitized
#                                  build, lintian for the package check, ...)
# Installs as root, through sudo otherwise; with neither it prints the command to run.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  ccache
  libcurl4-openssl-dev
  nlohmann-json3-dev
  zlib1g-dev
  libssl-dev
  libgtest-dev
  libcpp-httplib-dev
  openssl
  gzip
  groff-base
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
