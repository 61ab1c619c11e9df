#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and nothing when they are
# all present already (so a second run costs nothing and needs no network).
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libcurl4-openssl-dev
  nlohmann-json3-dev
  zlib1g-dev
  libssl-dev
  libgtest-dev
  libcpp-httplib-dev
  openssl
  gzip
)
# Optional extras named by the caller (for example the sanitizer or benchmark tools).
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

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
