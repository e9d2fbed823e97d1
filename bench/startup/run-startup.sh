#!/usr/bin/env bash
# Launch to first frame, the game's main menu against the minimal SDL2 + GL 4.5 program, each
# the median of N warm runs (one run of each first warms the file and driver caches).
#   bench/startup/run-startup.sh <build dir> [runs, default 5]
# The game's first frame is its first swap on its second GL context (the first is the splash's);
# the minimal program has one. Prints both medians and their ratio.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
probe="$build/bench/startup/libstartup_probe.so"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
one() { # context ordinal, program and arguments
    local ctx=$1
    shift
    cd "$build"
    # Taken by the shell itself just before it starts the program (no helper process between).
    TARNEL_STARTUP_T0_US=${EPOCHREALTIME/./} TARNEL_STARTUP_CONTEXT=$ctx LD_PRELOAD="$probe" "$@" 2>&1 >/dev/null |
        sed -n 's/^startup-probe first frame //p' | head -1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
series() {
    local ctx=$1
    shift
    one "$ctx" "$@" >/dev/null
    for _ in $(seq "$runs"); do one "$ctx" "$@"; done | median
}
minimal=$(series 1 "$build/bench/startup/startup_minimal")
game=$(series 2 "$build/hollow-skyline")
echo "minimal SDL2 + GL 4.5: ${minimal} ms"
echo "hollow-skyline main menu: ${game} ms"
awk -v g="$game" -v m="$minimal" 'BEGIN {printf "ratio: %.2fx\n", g / m}'
