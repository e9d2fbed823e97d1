#!/usr/bin/env bash
# Refuses a tracked C++ source or header that the committed .clang-format would change: names each
# such file (and clang-format's first complaint about it) and exits 1. ctest runs it as
# "source_format"; `clang-format -i <file>` mends a file it names.
# Usage: check-format.sh [repository root]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/install-deps.sh --tests)"; exit 1; }
[ -f .clang-format ] || { echo "no .clang-format at $root"; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.inl' '*.cc' '*.c')
[ ${#files[@]} -gt 0 ] || { echo "no tracked sources under $root"; exit 1; }
# Batches of files over the processors, one clang-format each (its start costs more than a file
# takes); only a batch that fails checks its files one by one, to name those that fail.
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" sh -c \
    'clang-format --dry-run --Werror "$@" >/dev/null 2>&1 ||
     for f do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ -n "$bad" ]; then
    sed 's/^/not formatted: /' <<<"$bad"
    echo "clang-format would change the files above (clang-format -i mends them)"
    exit 1
fi
echo "${#files[@]} sources as .clang-format formats them"
