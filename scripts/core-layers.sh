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

declare -A tier=([base]=0 [log]=0 [math]=0 [mem]=1 [mt]=2 [io]=3 [da]=4 [rc]=5 [script]=6)

upward=0
unknown=0
for dir in Core/*/; do
  area=$(basename "$dir")
  if [[ -z ${tier[$area]+set} ]]; then
    echo "not in the tier list: Core/$area (add it to scripts/core-layers.sh)"
    unknown=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"Core/([A-Za-z0-9_]+)/.*|\1|' <<<"$text")
    if [[ -z ${tier[$target]+set} ]]; then
      echo "$file:$line: includes Core/$target, which is not in the tier list"
      unknown=1
    elif (( tier[$target] > tier[$area] )); then
      echo "$file:$line: $area includes $target: ${text#*#include }"
      upward=$((upward + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cpp' --include='*.c' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"Core/[A-Za-z0-9_]+/' "$dir" || true)
done

if (( upward > 0 || unknown )); then
  echo "$upward upward include(s)"
  exit 1
fi
echo "Core's sub-areas include nothing above their tier"
