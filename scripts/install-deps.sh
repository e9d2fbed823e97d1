#!/usr/bin/env bash
# Installs the Debian packages that building and running the game need, only those that are
# missing; with --tests also those of the tests, the benchmarks and the fuzz replays.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  liblua5.2-dev libbullet-dev libimgui-dev libstb-dev
  libopenal-dev libvorbis-dev libogg-dev libmcpp-dev
  liblz4-dev liblzf-dev libsdl2-dev libgl-dev libgl1-mesa-dri
  libcurl4-openssl-dev fonts-dejavu-core
  # the window layer's watch of its X11 window and connection
  libx11-dev
  # the crash reports' symbols, files and lines (elfutils' libdwfl)
  libdw-dev
  # the icon glyphs of the effect editing panels
  fonts-font-awesome
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev ccache
  # the real-window tests: a private X server, key presses through its test extension
  xvfb libxtst-dev
  # the key-name test's keyboard layouts on that server (setxkbmap)
  x11-xkb-utils
  # the benchmarks' comparison sides only; the engine links neither
  libmimalloc-dev libabsl-dev
  # the install test's check of the desktop entry
  desktop-file-utils
  # the layout check of the sources against .clang-format
  clang-format
)
if [ "${1-}" = "--tests" ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi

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
