#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  liblua5.2-dev libbullet-dev libimgui-dev libstb-dev
  libopenal-dev libvorbis-dev libogg-dev libmcpp-dev
  liblz4-dev liblzf-dev libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev ccache
  # the crash reports' symbols, files and lines (elfutils' libdwfl)
  libdw-dev
  fonts-dejavu-core xvfb libx11-dev
  # key presses of the real-window test, through the X server's test extension
  libxtst-dev
  # the icon glyphs of the effect editing panels
  fonts-font-awesome
  # the benchmarks' comparison sides only; the engine links neither
  libmimalloc-dev libabsl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
