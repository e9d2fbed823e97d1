#!/usr/bin/env bash
# Our share of the 1,000-crate frame's main thread: the row BM_SceneFrameCrates/1000 of
# bench_SceneFrame_bench on the given cores, sampled by perf (cpu-clock at 4,999 Hz, call
# graphs by DWARF) for 6 s from 12 s into the process, when the scene has settled and the frames
# run. Prints the row's wall and CPU time a frame, the main thread's samples and ours a frame in
# milliseconds (the window's samples over its frames, the row's wall time a frame giving how
# many), and leaves the listing's split in <out>/share.txt.
#   bench/frameshare/run-frame-share.sh <bench_SceneFrame_bench> <out dir> [cores, default 0,1]
# Two builds compared: run one of each at once on two pairs of cores, then swap the pairs.
set -euo pipefail
bin=$(realpath "$1")
out=$2
cores=${3:-0,1}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
taskset -c "$cores" "$bin" --benchmark_filter='BM_SceneFrameCrates/1000$' --benchmark_min_time=5 >"$out/row.txt" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 12
perf record -e cpu-clock -F 4999 --call-graph dwarf,4096 -t "$pid" -o "$out/perf.data" -- sleep 6 >"$out/perf.log" 2>&1
wait "$pid"
trap - EXIT
perf script -i "$out/perf.data" -F comm,tid,ip,sym,dso 2>/dev/null |
    python3 "$here/share.py" "$pid" "$(basename "$bin")" >"$out/share.txt"
row=$(grep 'BM_SceneFrameCrates/1000 ' "$out/row.txt" | tail -1)
python3 - "$row" "$(head -1 "$out/share.txt")" <<'PY'
import re, sys
row, share = sys.argv[1].split(), sys.argv[2]
wall, cpu = float(row[1]), float(row[3])
total, ours = (int(x) for x in re.findall(r'samples (\d+), ours (\d+)', share)[0])
frames = 6000.0 / wall
print(f'wall {wall:.0f} ms, cpu {cpu:.2f} ms a frame; main thread {total / 4999.0 / frames * 1000:.2f} ms, '
      f'ours {ours / 4999.0 / frames * 1000:.2f} ms a frame ({100.0 * ours / max(total, 1):.1f} %)')
PY
