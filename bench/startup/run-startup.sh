#!/usr/bin/env bash
# Launch to first frame, the game's main menu against the minimal SDL2 + GL 4.5 program, each
# the median of N warm runs, the two taking turns (one run of each first warms the file and
# driver caches). STARTUP_GAME names another game executable to time in place of the build's
# (an earlier build of it, for a comparison in the same rounds).
#   bench/startup/run-startup.sh <build dir> [runs, default 5]
# A program's first frame is its first swap after which it makes no GL context current before
# its next one (the game's splash puts back the context current before it after each of its
# swaps; startup_probe.c). Prints both medians and their ratio.
# The game keeps its data, cache and state in a folder of the run's own (a fresh profile, which
# the warming run makes, with the settings a fresh profile gets on this machine's device), so
# the figure does not depend on the user's settings and the run leaves the user's files alone.
# The game's warming run ends through its console, as a player's game ends, so that it leaves
# its compiled programs in that cache (a timed run ends at its first frame and writes nothing).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
probe="$build/bench/startup/libstartup_probe.so"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
one() { # program and arguments
    cd "$build"
    # Taken by the shell itself just before it starts the program (no helper process between).
    TARNEL_STARTUP_T0_US=${EPOCHREALTIME/./} LD_PRELOAD="$probe" "$@" 2>&1 >/dev/null |
        sed -n 's/^startup-probe first frame //p' | head -1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
game_program=${STARTUP_GAME:-$build/hollow-skyline}
one "$build/bench/startup/startup_minimal" >/dev/null
(cd "$build" && echo '!os.exit(0)' | "$game_program" >/dev/null 2>&1) || true
# The two programs alternate, so that a change of the machine's load falls on both alike; each
# pair's times are printed as they come.
pairs=()
for _ in $(seq "$runs"); do
    m=$(one "$build/bench/startup/startup_minimal")
    g=$(one "$game_program")
    echo "pair: ${g} ms against ${m} ms" >&2
    pairs+=("$m $g")
done
minimal=$(printf '%s\n' "${pairs[@]}" | awk '{print $1}' | median)
game=$(printf '%s\n' "${pairs[@]}" | awk '{print $2}' | median)
echo "minimal SDL2 + GL 4.5: ${minimal} ms"
echo "hollow-skyline main menu: ${game} ms"
awk -v g="$game" -v m="$minimal" 'BEGIN {printf "ratio: %.2fx\n", g / m}'
