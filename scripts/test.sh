#!/usr/bin/env bash
# Installs what is missing, builds everything (unity build) with the address and undefined-
# behaviour sanitizers and runs every test under them, LeakSanitizer included. The first report
# ends the program it comes from, so any report fails its test (or the build step it came from).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
. scripts/build-jobs.sh
BUILD_DIR=${BUILD_DIR:-build/sanitize}
SANITIZE=${TARNEL_SANITIZE-address,undefined}

# Leaks inside third-party libraries are listed in tests/lsan.supp; ours are never suppressed.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export SDL_VIDEODRIVER=offscreen
# Mesa's software rasterizer draws on the calling thread: its worker threads cost more CPU than
# the tests' small frames gain, and the pixels are the same.
export LP_NUM_THREADS=0
# Every test's game keeps its files in a folder of its own, Mesa's shader cache among them: one
# cache for the whole run instead, so that llvmpipe compiles each of the game's programs once,
# not once a game (a fifth of a level run's time). The driver keys each entry by the program and
# its own build, so what it reads back is what it would have compiled.
case "$BUILD_DIR" in
  /*) export MESA_SHADER_CACHE_DIR="$BUILD_DIR/mesa-shader-cache" ;;
  *) export MESA_SHADER_CACHE_DIR="$PWD/$BUILD_DIR/mesa-shader-cache" ;;
esac

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DTARNEL_SANITIZE="$SANITIZE"
# A job of the sanitized build takes about 1.5 GB: fewer jobs than processors when memory is short.
cmake --build "$BUILD_DIR" -j "$(build_jobs 1536)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
