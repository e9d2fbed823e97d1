#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Extra arguments go to the program.
# The build folder is configured only when it is new or a CMake file changed, so a second start
# goes straight to the build check and the game; the build runs as many jobs as the machine has
# processors, fewer when memory is short (about 1 GB a job).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/build-jobs.sh
BUILD_DIR=${BUILD_DIR:-build/release}
if needs_configure "$BUILD_DIR"; then
  # The player's build: the game alone, without the tests and benchmarks (nor their packages);
  # a unity build (a few large compiles instead of hundreds) builds in about a third of the time.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DTARNEL_BUILD_TESTS=OFF \
    -DTARNEL_BUILD_BENCH=OFF
else
  echo "-- $BUILD_DIR is configured and no CMake file changed: configure skipped"
fi
cmake --build "$BUILD_DIR" --target hollow-skyline -j "$(build_jobs 1024)"
exec "$BUILD_DIR/hollow-skyline" "$@"
