#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs, on Debian 12, every package the build, tests, tools and benchmarks
# use. Does nothing when they are all present.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev googletest libbenchmark-dev valgrind binutils python3 python3-jsonschema
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev libpng-dev nlohmann-json3-dev
  dvdauthor mkvtoolnix imagemagick fonts-dejavu-core
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-fra libass-dev
  chromium time groff-base
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad
  "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
