#!/usr/bin/env bash
# Builds the fuzz targets with clang as libFuzzer programs (AddressSanitizer and
# UndefinedBehaviorSanitizer, every report fatal) in build/fuzz and runs each for a given time.
#
#   bash fuzz/run.sh [seconds per target (default 60)] [target ...]   (default: every target)
#
# Each target starts from its seeds: the text seeds in fuzz/corpus/<target>/, the seeds that
# fuzz_make_seeds and fuzz_font2_seeds write with the project's writers, and the content the
# reader sees in use.
# What a run adds is kept in build/fuzz/work/<target>/; an input that finds a fault is written
# to build/fuzz/findings/ and the script goes on with the next target, ending 1 if any did.
# Copy a finding into fuzz/corpus/<target>/ (text) or into fuzz_make_seeds (binary, made by a
# writer) once it is mended: ctest then replays it for good. Needs clang and libclang-rt-14-dev.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
seconds=${1:-60}
shift || true
# Every target fuzz/CMakeLists.txt lists: the first set() of the list and every list(APPEND)
# after it are the one place they are named.
read -r -a all <<< "$(awk '
    /^(set\(|list\(APPEND )TARNEL_FUZZ_TARGETS/ { on = 1 }
    on { line = $0; done = index(line, ")") > 0; sub(/\).*/, "", line)
         sub(/^(set\(|list\(APPEND )TARNEL_FUZZ_TARGETS/, "", line); printf "%s ", line; if (done) on = 0 }
' "$root/fuzz/CMakeLists.txt")"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

if ! command -v clang++ >/dev/null; then
    echo "fuzz/run.sh: clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2
    exit 2
fi

flags="-fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DTARNEL_SANITIZE=address,undefined -DTARNEL_FUZZ=ON \
    -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCH=OFF >/dev/null || exit 2
build_targets=(fuzz_make_seeds fuzz_font2_seeds)
for t in "${targets[@]}"; do build_targets+=("${t}_fuzz"); done
cmake --build "$build" -j4 --target "${build_targets[@]}" || exit 2

seeds=$build/seeds
"$build/fuzz/fuzz_make_seeds" "$seeds" || exit 2
"$build/fuzz/fuzz_font2_seeds" "$seeds/font2" || exit 2
mkdir -p "$build/findings"

# The content each reader sees in use, beside its seeds.
extra_for() {
    case $1 in
        tc) echo "$root/content/Vesk-app.tc" ;;
        config) echo "$root/fuzz/corpus/tc $root/fuzz/corpus/json $root/fuzz/corpus/xml" ;;
        shader) echo "$root/content/shaders" ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
    work=$build/work/$t
    mkdir -p "$work"
    dirs=("$work")
    [ -d "$seeds/$t" ] && dirs+=("$seeds/$t")
    [ -d "$root/fuzz/corpus/$t" ] && dirs+=("$root/fuzz/corpus/$t")
    # libFuzzer takes folders only: single files go into the work folder.
    for e in $(extra_for "$t"); do
        if [ -d "$e" ]; then dirs+=("$e"); else cp -f "$e" "$work/"; fi
    done
    echo "== $t: ${seconds}s"
    if ! "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/findings/$t-" -print_final_stats=1 "${dirs[@]}" \
        >"$build/findings/$t.log" 2>&1; then
        echo "   finding: see $build/findings/$t.log"
        status=1
    fi
    grep -E "^stat::(number_of_executed_units|new_units_added)|^#[0-9]+.*DONE" "$build/findings/$t.log" | tail -3
done
exit $status
