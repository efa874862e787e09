#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the library, the recording host and the unit tests with a Debian
# cross compiler and runs every ctest test under qemu-user.
#   armhf  32-bit ARM (ILP32), the player's own target
#   arm64  64-bit ARM (LP64), the arm64-v8a target
#   s390x  64-bit big-endian, to catch byte-order mistakes
# Usage: scripts/cross-test.sh TARGET [extra cmake args...]
# Installs what is missing (needs root or sudo), builds into build/cross-TARGET.
# SUBDEC_CROSS_BUILD_TYPE picks the build type (default RelWithDebInfo).
set -euo pipefail
target=${1:?usage: scripts/cross-test.sh armhf|arm64|s390x [cmake args...]}
shift
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

case $target in
  armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
  arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 ;;
  s390x) triplet=s390x-linux-gnu qemu=qemu-s390x ;;
  *)
    echo "unknown target: $target (armhf, arm64 or s390x)" >&2
    exit 2
    ;;
esac
toolchain=$top/cmake/toolchains/$target.cmake
build=$top/build/cross-$target
jobs=${SUBDEC_JOBS:-$(nproc)}

packages=(cmake ninja-build pkg-config googletest qemu-user "gcc-$triplet" "g++-$triplet" "binutils-$triplet")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

log=$build.configure.log
mkdir -p "$build"
if ! cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE="${SUBDEC_CROSS_BUILD_TYPE:-RelWithDebInfo}" \
  -DSUBDEC_GTEST_FROM_SOURCE=ON -DSUBDEC_TOOLS=OFF -DSUBDEC_BENCH=OFF -DSUBDEC_FUZZ=OFF \
  -DSUBDEC_WERROR="${SUBDEC_WERROR:-OFF}" \
  "$@" >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
cmake --build "$build" -j "$jobs"
# The emulator is slower than the machine: give each test more room.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600
