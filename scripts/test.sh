#!/usr/bin/env bash
# Installs what is missing, builds everything (unity build) with the address and undefined-
# behaviour sanitizers and runs the tests under them, LeakSanitizer included, but for the views
# and level runs. The first report ends the program it comes from, so any report fails its test
# (or the build step it came from). Then the game as players get it: the optimised (Release) build of the game and of its test
# program only, whose real-window views and level runs run against it, since the sanitized
# build's heap is the C library's and its code built otherwise (a picture drawn from a value
# nothing set differs between the two). Each case runs once: the views and level runs on the
# optimised build, every other case (the e2e starts of the game among them) under the sanitizers;
# both runs of every case would pass 45 minutes on two cores. TARNEL_SANITIZED_VIEWS=1 runs the
# views and level runs under the sanitizers as well. Either run failing fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
. scripts/build-jobs.sh
BUILD_DIR=${BUILD_DIR:-build/sanitize}
SANITIZE=${TARNEL_SANITIZE-address,undefined}
# The optimised runs' build folder; TARNEL_OPTIMISED_RUNS=0 leaves them out (and says so), and the
# sanitized run then takes the views and level runs itself.
OPTIMISED_DIR=${OPTIMISED_BUILD_DIR:-build/optimised}
OPTIMISED_RUNS=${TARNEL_OPTIMISED_RUNS:-1}
SANITIZED_VIEWS=${TARNEL_SANITIZED_VIEWS:-0}
OPTIMISED_LABELS='^(window|levelrun)$'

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
# Both builds' games draw with the same programs, so the optimised runs read back what the
# sanitized ones compiled.
case "$BUILD_DIR" in
  /*) export MESA_SHADER_CACHE_DIR="$BUILD_DIR/mesa-shader-cache" ;;
  *) export MESA_SHADER_CACHE_DIR="$PWD/$BUILD_DIR/mesa-shader-cache" ;;
esac

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DTARNEL_SANITIZE="$SANITIZE"
# A job of the sanitized build takes about 1.5 GB: fewer jobs than processors when memory is short.
cmake --build "$BUILD_DIR" -j "$(build_jobs 1536)"
status=0
sanitized=()
if [ "$OPTIMISED_RUNS" != 0 ] && [ "$SANITIZED_VIEWS" = 0 ]; then
  echo "-- the window views and level runs run on the optimised build below, not under the sanitizers"
  sanitized=(-LE "$OPTIMISED_LABELS")
fi
ctest --test-dir "$BUILD_DIR" "${sanitized[@]}" --output-on-failure -j "$(nproc)" --timeout 600 || status=$?

if [ "$OPTIMISED_RUNS" = 0 ]; then
  echo "-- TARNEL_OPTIMISED_RUNS=0: the optimised build's window views and level runs are left out"
  exit "$status"
fi
# What players run (scripts/run.sh builds Release), with the tests but without the benchmarks:
# only the game, its test program and what they need (the content's tools and packages) are
# built. The sanitizers' options above do not touch a program built without them. A compiler
# warning in our code fails this build, so the optimised builds stay without warnings.
cmake -S . -B "$OPTIMISED_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DTARNEL_BUILD_BENCH=OFF \
  -DTARNEL_WERROR=ON
cmake --build "$OPTIMISED_DIR" --target hollow-skyline test__MainPC -j "$(build_jobs 1024)"
ctest --test-dir "$OPTIMISED_DIR" -L "$OPTIMISED_LABELS" --output-on-failure -j "$(nproc)" --timeout 600 ||
  status=$?
exit "$status"
