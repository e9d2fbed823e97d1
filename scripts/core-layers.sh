#!/usr/bin/env bash
# Lists every include by which a sub-area of Core reaches a higher one; exits 1 when there is one
# (ctest runs it as "core_layers"). Core's sub-areas build in this order, and a file includes only
# its own tier and the ones below it:
#   0 base, log, math  containers, strings, names, the interfaces of the OS services, allocators,
#                      streams and the lock; assertions, the log and errors; vectors, matrices, curves
#   1 mem              the heap, the allocators, the region allocator and the string pools on it
#   2 mt               threads, events, semaphores, the thread pool
#   3 io               files, archives, memory streams, decompression
#   4 da               data trees, reflection, parsers and writers, the Core object
#   5 rc               resources, packages, the resource cache
#   6 script           the Lua scripting layer
# Usage: core-layers.sh [repository root]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

tiers="base=0 log=0 math=0 mem=1 mt=2 io=3 da=4 rc=5 script=6"

# One pass over every include of a Core folder: "<file>:<line>:<text>".
grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cpp' --include='*.c' \
     '^[[:space:]]*#[[:space:]]*include[[:space:]]*"Core/' Core/ |
awk -v tiers="$tiers" -v dirs="$(ls -d Core/*/ | tr '\n' ' ')" '
BEGIN {
    n = split(tiers, pairs, " ")
    for (i = 1; i <= n; ++i) { split(pairs[i], kv, "="); tier[kv[1]] = kv[2] + 0 }
    n = split(dirs, folders, " ")
    for (i = 1; i <= n; ++i) {
        area = folders[i]; sub(/^Core\//, "", area); sub(/\/$/, "", area)
        if (!(area in tier)) { print "not in the tier list: Core/" area " (add it to scripts/core-layers.sh)"; bad = 1 }
    }
}
{
    split($0, parts, ":")
    file = parts[1]; line = parts[2]
    text = substr($0, length(file) + length(line) + 3)
    split(file, path, "/"); area = path[2]
    if (!match(text, /"Core\/[A-Za-z0-9_]+\//)) next
    target = substr(text, RSTART + 6, RLENGTH - 7)
    if (!(area in tier)) next
    if (!(target in tier)) { print file ":" line ": includes Core/" target ", which is not in the tier list"; bad = 1; next }
    if (tier[target] > tier[area]) {
        sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
        print file ":" line ": " area " includes " target ": " text
        ++upward
    }
}
END {
    if (upward > 0 || bad) { print upward + 0 " upward include(s)"; exit 1 }
    print "Core\047s sub-areas include nothing above their tier"
}'
