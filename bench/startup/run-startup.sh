#!/usr/bin/env bash
# Launch to first frame, the game's main menu against the minimal SDL2 + GL 4.5 program, each
# the median of N warm runs, the two taking turns (one run of each first warms the file and
# driver caches). STARTUP_GAME names another game executable to time in place of the build's
# (an earlier build of it); STARTUP_BEFORE names one more (an earlier build) that takes its turn
# after the game in every round, so that the two builds meet the same load.
#   bench/startup/run-startup.sh <build dir> [runs, default 5]
# A program's first frame is its first swap after which it makes no GL context current before
# its next one (the game's splash puts back the context current before it after each of its
# swaps; startup_probe.c). Prints both medians and their ratio, and the game's main-thread
# processor time to its first frame (less bent by the load than the wall time).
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
# Prints the first frame's time; the main thread's processor time to it goes to cpu_file.
cpu_file="$home/cpu"
one() { # program and arguments
    cd "$build"
    # Taken by the shell itself just before it starts the program (no helper process between).
    local out
    out=$(TARNEL_STARTUP_T0_US=${EPOCHREALTIME/./} LD_PRELOAD="$probe" "$@" 2>&1 >/dev/null)
    sed -n 's/^startup-probe main-thread cpu //p' <<<"$out" | head -1 >"$cpu_file"
    sed -n 's/^startup-probe first frame //p' <<<"$out" | head -1
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
game_program=${STARTUP_GAME:-$build/hollow-skyline}
one "$build/bench/startup/startup_minimal" >/dev/null
(cd "$build" && echo '!os.exit(0)' | "$game_program" >/dev/null 2>&1) || true
before_program=${STARTUP_BEFORE:-}
if [ -n "$before_program" ]; then
    one "$before_program" >/dev/null
fi
# The two programs alternate, so that a change of the machine's load falls on both alike; each
# pair's times are printed as they come.
pairs=()
for _ in $(seq "$runs"); do
    m=$(one "$build/bench/startup/startup_minimal")
    g=$(one "$game_program")
    gc=$(cat "$cpu_file")
    if [ -n "$before_program" ]; then
        b=$(one "$before_program")
        bc=$(cat "$cpu_file")
        echo "pair: ${g} ms (main thread ${gc} ms) against ${m} ms; before: ${b} ms (main thread ${bc} ms)" >&2
        pairs+=("$m $g $b $gc $bc")
    else
        echo "pair: ${g} ms (main thread ${gc} ms) against ${m} ms" >&2
        pairs+=("$m $g 0 $gc")
    fi
done
minimal=$(printf '%s\n' "${pairs[@]}" | awk '{print $1}' | median)
game=$(printf '%s\n' "${pairs[@]}" | awk '{print $2}' | median)
echo "minimal SDL2 + GL 4.5: ${minimal} ms"
echo "hollow-skyline main menu: ${game} ms (main thread's processor time $(printf '%s\n' "${pairs[@]}" | awk '{print $4}' | median) ms)"
awk -v g="$game" -v m="$minimal" 'BEGIN {printf "ratio: %.2fx\n", g / m}'
# Each round's own ratio, their range and median.
printf '%s\n' "${pairs[@]}" | awk '{print $2 / $1}' | sort -n |
    awk '{a[NR]=$1} END {printf "rounds: %.2f-%.2fx, median %.2fx\n", a[1], a[NR], a[int((NR+1)/2)]}'
if [ -n "$before_program" ]; then
    before=$(printf '%s\n' "${pairs[@]}" | awk '{print $3}' | median)
    echo "before: ${before} ms (main thread's processor time $(printf '%s\n' "${pairs[@]}" | awk '{print $5}' | median) ms)"
    awk -v b="$before" -v m="$minimal" 'BEGIN {printf "before ratio: %.2fx\n", b / m}'
    printf '%s\n' "${pairs[@]}" | awk '{print $3 / $1}' | sort -n |
        awk '{a[NR]=$1} END {printf "before rounds: %.2f-%.2fx, median %.2fx\n", a[1], a[NR], a[int((NR+1)/2)]}'
fi
