#!/usr/bin/env bash
# Every source of the libraries, tools and the executable, and every header of ours, compiles on
# its own: no file leans on what another file of its unity batch included before it. Compiles each
# with -fsyntax-only (no code is generated) and -Werror, with the flags of a plain (non-unity) tree
# configured in <build dir>/standalone; exits 1 naming every file that does not compile.
# ctest runs it as "standalone_sources". The tests' support (tests/support: what every test program
# may include) is checked the same way, with the flags of its library; the tests, benchmarks and
# fuzz targets themselves are checked by the plain build (`cmake -DCMAKE_UNITY_BUILD=OFF`), which
# they share their precompiled header in (a header a test leans on without including passes there).
# Usage: check-standalone.sh [build dir] [repository root]   (CXX picks the compiler to configure)
set -euo pipefail
build=${1:-build/standalone-check}
root=${2:-"$(cd "$(dirname "$0")/.." && pwd)"}
root=$(cd "$root" && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)/standalone
jobs=${TARNEL_CHECK_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_UNITY_BUILD=OFF -DTARNEL_SANITIZE= \
      -DTARNEL_BUILD_TESTS=ON -DTARNEL_BUILD_BENCH=OFF -DTARNEL_FUZZ=OFF >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }

# compile_commands.json as CMake writes it: one "command" and one "file" line per entry.
jobs_file="$build/standalone-jobs.txt"
awk -v root="$root/" '
/"command":/ { cmd = $0; sub(/^[^"]*"command": "/, "", cmd); sub(/",?[[:space:]]*$/, "", cmd); gsub(/\\"/, "\"", cmd) }
/"file":/ {
    file = $0; sub(/^[^"]*"file": "/, "", file); sub(/",?[[:space:]]*$/, "", file)
    if (index(file, root) != 1) next
    rel = substr(file, length(root) + 1)
    if (rel !~ /^(Core|Platform|Driver|Engine|_MainPC|tools|Quarn|Vesk|DebugUtility|tests\/support)\//) next
    sub(/ -o [^ ]+ -c [^ ]+$/, "", cmd)
    dir = rel; sub(/\/[^\/]+$/, "", dir)
    print "S\t" rel "\t" cmd
    if (!(dir in flags)) flags[dir] = cmd
}
END { for (d in flags) print "D\t" d "\t" flags[d] }' "$build/compile_commands.json" >"$jobs_file.raw"

# Each header takes the flags of its own source, else of a source in its folder or of the nearest
# folder above with one. A header its own source includes first, before any other directive, is
# checked by that source's compile already and gets no job of its own.
(cd "$root" && find Core Platform Driver Engine _MainPC tools Quarn Vesk DebugUtility tests/support -name '*.h' 2>/dev/null | sort || true) |
awk -F'\t' -v raw="$jobs_file.raw" -v root="$root/" '
BEGIN {
    while ((getline line < raw) > 0) {
        split(line, f, "\t")
        if (f[1] == "S") {
            print line
            stem = f[2]; sub(/\.[^.\/]+$/, "", stem); own[stem] = f[3]
            first = "#include \"" stem ".h\""
            while ((getline text < (root f[2])) > 0)
                if (text ~ /^[ \t]*#/) {
                    if (index(text, first) == 1 && text == first) covered[stem] = 1
                    break
                }
            close(root f[2])
        } else { flags[f[2]] = f[3]; if (any == "") any = f[3] }
    }
}
{
    # The header of a source takes the flags of that source (its library may add include folders).
    stem = $0; sub(/\.h$/, "", stem)
    if (stem in covered) next
    if (stem in own) { print "H\t" $0 "\t" own[stem]; next }
    dir = $0; sub(/\/[^\/]+$/, "", dir); cmd = ""
    while (dir != "") {
        if (dir in flags) { cmd = flags[dir]; break }
        if (dir !~ /\//) break
        sub(/\/[^\/]+$/, "", dir)
    }
    if (cmd == "") cmd = any
    print "H\t" $0 "\t" cmd
}' >"$jobs_file"

check_one() {
    local kind rel cmd
    IFS=$'\t' read -r kind rel cmd <<<"$1"
    local out
    if [ "$kind" = S ]; then
        out=$(cd "$CHECK_ROOT" && eval "$cmd -Werror -fsyntax-only \"$CHECK_ROOT/$rel\"" 2>&1) && return 0
    else
        out=$(cd "$CHECK_ROOT" && eval "$cmd -Werror -fsyntax-only -x c++ /dev/null -include \"$CHECK_ROOT/$rel\"" 2>&1) && return 0
    fi
    printf 'does not compile on its own: %s\n%s\n' "$rel" "$(printf '%s\n' "$out" | head -20)"
    return 1
}
export -f check_one
export CHECK_ROOT="$root"

count=$(wc -l <"$jobs_file")
start=$(date +%s)
if tr '\n' '\0' <"$jobs_file" | xargs -0 -P "$jobs" -I{} bash -c 'check_one "$1"' _ {}; then
    echo "$count sources and headers compile on their own ($(( $(date +%s) - start )) s on $jobs jobs)"
else
    echo "some of $count sources and headers do not compile on their own"
    exit 1
fi
