#!/usr/bin/env bash
# Cross-builds for 64-bit ARM Linux in build-arm64/ and tests the result under qemu:
#   1. an arm64 sysroot in build-arm64/sysroot: Debian's arm64 packages of the libraries
#      the build and the tests need, downloaded and unpacked there (see make_sysroot);
#   2. the build (cmake/aarch64-linux-gnu.cmake), warnings as errors, through ccache;
#   3. the whole suite under qemu-aarch64, each test program as a few shards (one
#      emulated start per test would take many times longer than the tests);
#   4. listings of 1,000 and 100,000 policies from the emulator, which must give the
#      x86-64 build's bytes, traced and not;
#   5. the arm64 Debian package, checked by lintian.
# ARM programs that the build or a test starts as children (the manual-page generator
# starts the plug-in; the end-to-end tests start it and the stand-in cf) run through
# binfmt_misc: for the length of this script aarch64 is registered there under a name of
# this script's own, with a small interpreter of its own, and removed at the end,
# whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

build=build-arm64
sysroot="$root/$build/sysroot"

scripts/deps.sh g++-aarch64-linux-gnu qemu-user dpkg-dev file lintian python3

# What the build and the tests need of arm64, as Debian names it; their dependencies come
# along. The C library and the C++ runtime are there too, so that qemu finds the loader and
# every library of a test program in the one folder.
sysroot_packages=(libc6-dev libstdc++6 libcurl4-openssl-dev libcurl4 libssl-dev zlib1g-dev libcpp-httplib-dev)

# The arm64 packages come from the machine's own Debian sources through apt-get, with
# package lists, a (empty) record of installed packages and a download folder of their
# own in the build folder: the machine's dpkg never hears of arm64, so none of its own
# packages is upgraded to match.
make_sysroot() {
  local apt_dir="$root/$build/apt"
  local stamp="$sysroot/.packages"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${sysroot_packages[*]}" ]; then
    return
  fi
  echo "== the arm64 sysroot $sysroot"
  rm -rf "$sysroot" "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/debs" "$sysroot"
  : >"$apt_dir/status"
  local apt=(apt-get -q
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64
    -o "Dir::State=$apt_dir" -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::State::status=$apt_dir/status"
    -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1)
  "${apt[@]}" update >"$apt_dir/update.log" 2>&1 || {
    cat "$apt_dir/update.log" >&2
    return 1
  }
  # apt's own answer to "what would these need on an empty arm64 system".
  local closure
  closure=$("${apt[@]}" install -s --no-install-recommends "${sysroot_packages[@]}" | sed -n 's/^Inst \([^ ]*\) .*/\1/p')
  [ -n "$closure" ] || { echo "apt-get found nothing to fetch for ${sysroot_packages[*]}" >&2; return 1; }
  # shellcheck disable=SC2086 # one package name per word
  (cd "$apt_dir/debs" && "${apt[@]}" download $closure >"$apt_dir/download.log")
  local deb
  for deb in "$apt_dir"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
  # Links that name an absolute path (libz.so -> /lib/aarch64-linux-gnu/libz.so.1) would
  # lead the linker to the build machine's files: each is made relative to its folder.
  local link target
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    case "$target" in
      /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link" ;;
    esac
  done < <(find "$sysroot" -type l -print0)
  echo "${sysroot_packages[*]}" >"$stamp"
}

# Root's commands, through sudo when this script is not root (as scripts/deps.sh does).
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "binfmt_misc needs root, and there is no sudo: run scripts/arm64.sh as root" >&2
    return 1
  fi
}

# An ELF file for 64-bit ARM, executable or position-independent (types 2 and 3).
aarch64_magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
aarch64_mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
binfmt=/proc/sys/fs/binfmt_misc
# The entry's name is this run's own: other runs (and other programs' entries for aarch64)
# are left alone, and a newer entry is the one the kernel tries first.
binfmt_entry="cirrane-vpn-aarch64-$$"
binfmt_registered=no

unregister_aarch64() {
  if [ "$binfmt_registered" = yes ] && [ -e "$binfmt/$binfmt_entry" ]; then
    echo -1 | as_root tee "$binfmt/$binfmt_entry" >/dev/null || true
    echo "== aarch64 taken off binfmt_misc ($binfmt_entry)"
  fi
  binfmt_registered=no
}

register_aarch64() {
  local interpreter="$root/$build/arm64-interpreter"
  local qemu
  qemu=$(command -v qemu-aarch64) || { echo "qemu-aarch64 is not installed" >&2; return 1; }
  g++ -O2 -Wall -Wextra -Werror -o "$interpreter" scripts/arm64_interpreter.cpp \
    "-DCIRRANE_QEMU=\"$qemu\"" "-DCIRRANE_SYSROOT=\"$sysroot\""
  if [ ! -e "$binfmt/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  binfmt_registered=yes
  printf ':%s:M::%s:%s:%s:P' "$binfmt_entry" "$aarch64_magic" "$aarch64_mask" "$interpreter" |
    as_root tee "$binfmt/register" >/dev/null
  echo "== aarch64 registered with binfmt_misc as $binfmt_entry for this run"
}

make_sysroot
trap unregister_aarch64 EXIT
trap 'exit 130' INT TERM
register_aarch64

step_started=$SECONDS
took() { echo "== $1: $((SECONDS - step_started)) s"; step_started=$SECONDS; }

echo "== the arm64 build in $build"
configure_arm64_build >/dev/null
cmake --build "$build" -j "$jobs"
# Every header came from the sysroot, the cross compiler or the project: none of the build
# machine's own, but for the one folder CMakeLists.txt hands a cross build on purpose
# through an include root (nlohmann/: headers only, the same on every processor).
leaked=$(ninja -C "$build" -t deps | grep -E '^ +/usr/include/' | grep -v -E '^ +/usr/include/nlohmann/' | sort -u || true)
if [ -n "$leaked" ]; then
  head -n 20 <<<"$leaked" >&2
  echo "FAILED: the arm64 build read the build machine's headers above" >&2
  exit 1
fi
took "the arm64 build"

# The x86-64 plug-in the arm64 one is compared with, the emulator and the stand-in cf.
configure_gcc_build >/dev/null
cmake --build build -j "$jobs" --target cirrane-vpn cirrane-vpn-emulator cf-stand-in
took "the x86-64 programs"

echo "== the suite under qemu-aarch64"
# The tests that depend on what the emulator changes read this (see
# tests/support/emulator.h).
CIRRANE_TEST_EMULATOR=qemu-aarch64 run_test_suite "$build" </dev/null
took "the suite under qemu"

echo "== the end-to-end set: arm64 beside x86-64 against the emulator"
tests/arm64/e2e.sh --plugin "$build/cirrane-vpn" --reference build/cirrane-vpn \
  --cf build/tools/cf/cf --emulator build/tools/vpn-emulator/cirrane-vpn-emulator </dev/null
took "the end-to-end set"

# What the package needs of the libraries the plug-in links, as dpkg-shlibdeps reads it
# from those libraries' arm64 packages (their symbols files): the build machine's dpkg
# knows no arm64 package. A library the plug-in needs that none of these holds stops it.
library_dependencies() {
  local packages="$root/$build/apt/packages" args=() name dir
  rm -rf "$packages"
  for name in libc6 zlib1g; do
    mkdir -p "$packages/$name"
    dpkg-deb -R "$root/$build/apt/debs/${name}"_*_arm64.deb "$packages/$name"
    args+=("-S$packages/$name")
    for dir in lib usr/lib; do
      [ -d "$packages/$name/$dir/aarch64-linux-gnu" ] && args+=("-l$packages/$name/$dir/aarch64-linux-gnu")
    done
  done
  mkdir -p "$packages/debian"
  printf 'Source: cirrane-vpn\n\nPackage: cirrane-vpn\nArchitecture: arm64\n' >"$packages/debian/control"
  (cd "$packages" && dpkg-shlibdeps -O "${args[@]}" -e "$root/$build/cirrane-vpn" 2>"$packages/shlibdeps.log") |
    sed -n 's/^shlibs:Depends=//p'
}

echo "== the arm64 package"
depends=$(library_dependencies)
if [ -z "$depends" ]; then
  cat "$build/apt/packages/shlibdeps.log" >&2
  echo "FAILED: dpkg-shlibdeps named no library for the plug-in" >&2
  exit 1
fi
echo "libraries: $depends"
configure_arm64_build "-DCIRRANE_DEB_LIBRARY_DEPENDS=$depends" >/dev/null
cmake --build "$build" -j "$jobs" --target cirrane-vpn manual package_documents
rm -f "$build"/cirrane-vpn_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/cirrane-vpn_*_arm64.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
if ! dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/cirrane-vpn | file - | grep -q 'ARM aarch64'; then
  echo "FAILED: $deb does not hold an aarch64 executable" >&2
  exit 1
fi
# An error or a warning fails the check; --info explains each tag it shows.
lintian --fail-on error,warning --info "$deb"
echo "lintian: no errors or warnings"
took "the package"
echo "== arm64 build: all passed ($deb)"
