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
# views and level runs under the sanitizers as well. The install case installs the optimised
# build's folder, which scripts/run.sh made. Either run failing fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each unit program's whole run (test_<program>.whole) takes its cases in an order shuffled with
# this seed, picked at random unless TARNEL_TEST_SEED gives it: the same seed replays the order.
if [ -z "${TARNEL_TEST_SEED:-}" ]; then
  TARNEL_TEST_SEED=$(((RANDOM << 15 | RANDOM) % 99999 + 1))
fi
# GoogleTest's seeds run from 1 to 99999 (0 would take one from the clock).
if ! [[ $TARNEL_TEST_SEED =~ ^[1-9][0-9]{0,4}$ ]]; then
  echo "TARNEL_TEST_SEED must be a number from 1 to 99999, not \"$TARNEL_TEST_SEED\"" >&2
  exit 2
fi
export TARNEL_TEST_SEED
echo "-- test order seed: $TARNEL_TEST_SEED"
bash scripts/install-deps.sh --tests
. scripts/build-jobs.sh
BUILD_DIR=${BUILD_DIR:-build/sanitize}
SANITIZE=${TARNEL_SANITIZE-address,undefined}
# The optimised runs' build folder; TARNEL_OPTIMISED_RUNS=0 leaves them out (and says so), and the
# sanitized run then takes the views and level runs itself.
OPTIMISED_DIR=${OPTIMISED_BUILD_DIR:-build/optimised}
OPTIMISED_RUNS=${TARNEL_OPTIMISED_RUNS:-1}
SANITIZED_VIEWS=${TARNEL_SANITIZED_VIEWS:-0}
OPTIMISED_LABELS='^(window|levelrun|install)$'

# Leaks inside third-party libraries are listed in tests/lsan.supp; ours are never suppressed.
# intercept_tls_get_addr=0: see the tracer below; the option reaches every process the tests
# start (the tools, the games).
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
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

# The benchmarks are built in the optimised folder below (the Release tree they are measured in,
# where their compile costs half of what it costs under the sanitizers); here only when that
# build is left out.
SANITIZED_BENCH=OFF
if [ "$OPTIMISED_RUNS" = 0 ]; then SANITIZED_BENCH=ON; fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DTARNEL_SANITIZE="$SANITIZE" -DTARNEL_BUILD_BENCH="$SANITIZED_BENCH"
# A job of the sanitized build takes about 1.5 GB: fewer jobs than processors when memory is short.
cmake --build "$BUILD_DIR" -j "$(build_jobs 1536)"
status=0
sanitized=()
if [ "$OPTIMISED_RUNS" != 0 ] && [ "$SANITIZED_VIEWS" = 0 ]; then
  echo "-- the window views and level runs run on the optimised build below, not under the sanitizers"
  sanitized=(-LE "$OPTIMISED_LABELS")
elif [ "$OPTIMISED_RUNS" != 0 ]; then
  # The install case needs no sanitizers (it installs a Release build): once, below.
  sanitized=(-LE '^install$')
fi
# LeakSanitizer's thread-stopping tracer crashed at a program's exit in some orders of a whole run
# ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal error"): this
# compiler's sanitizer runtime misread the main thread's dynamic TLS (a range near address 0, some
# 100 GB long). intercept_tls_get_addr=0 above keeps it from reading those blocks, and the leak
# check runs. Should the tracer still crash, a failed entry whose own output ends with GoogleTest's
# passed line followed by the tracer's lines alone (scripts/only-tracer-crashes.sh) runs again, up
# to twice, in the same order (the same seed), so that no order goes without its leak check; its
# last run decides, and any other failure stands as it is. The entries' output is kept whole at
# its ends (ctest cuts a long one in the middle), where the rule reads it.
ctest_run() { ctest "$@" --output-on-failure --test-output-truncation middle -j "$(nproc)" --timeout 600; }
ctest_run --test-dir "$BUILD_DIR" "${sanitized[@]}" || status=$?
for attempt in 1 2; do
  if [ "$status" = 0 ] || ! bash scripts/only-tracer-crashes.sh "$BUILD_DIR"; then break; fi
  echo "-- only the leak checker's tracer crashed, after every case passed; those entries run again in the same order (try $attempt of 2):"
  sed 's/^/--   /' "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  status=0
  ctest_run --test-dir "$BUILD_DIR" --rerun-failed || status=$?
done

if [ "$OPTIMISED_RUNS" = 0 ]; then
  echo "-- TARNEL_OPTIMISED_RUNS=0: the optimised build's window views and level runs are left out"
  exit "$status"
fi
# What players run: the player's build as scripts/run.sh configures and builds it (Release, the game
# alone), made by run.sh in the optimised runs' folder; then the same folder with the tests and
# the benchmarks, where only the game's test program, its support and the benchmarks are built on
# top: those folders change no compile of the game. -Werror in the compilers' flags, the one difference from
# a player's folder (it changes no code), makes a compiler warning in our code fail either build,
# so the optimised builds stay without warnings. The sanitizers' options above do not touch a
# program built without them. The install case (label "install") installs this folder, run.sh's
# own, instead of making a player's build of its own (some 300 CPU-seconds).
CFLAGS="${CFLAGS:+$CFLAGS }-Werror" CXXFLAGS="${CXXFLAGS:+$CXXFLAGS }-Werror" BUILD_DIR="$OPTIMISED_DIR" \
  bash scripts/run.sh --version
cmake -S . -B "$OPTIMISED_DIR" -DTARNEL_BUILD_TESTS=ON -DTARNEL_BUILD_BENCH=ON
cmake --build "$OPTIMISED_DIR" --target hollow-skyline test__MainPC benchmarks -j "$(build_jobs 1024)"
case "$OPTIMISED_DIR" in
  /*) run_build_dir=$OPTIMISED_DIR ;;
  *) run_build_dir=$PWD/$OPTIMISED_DIR ;;
esac
TARNEL_RUN_BUILD_DIR="$run_build_dir" ctest --test-dir "$OPTIMISED_DIR" -L "$OPTIMISED_LABELS" --output-on-failure \
  -j "$(nproc)" --timeout 600 || status=$?
exit "$status"
