#!/usr/bin/env bash
# Shared by scripts/run.sh and scripts/test.sh.
#
# build_jobs <MB per job>: the compile jobs the machine can feed, one per processor, fewer when
# the memory available would give a job less than it needs (a unity batch of the game's code
# takes about 1 GB to compile, some 1.5 GB under the sanitizers); never fewer than 1.
build_jobs() {
  local per_job_mb=$1 cpus mem_kb jobs
  cpus=$(nproc 2>/dev/null || echo 1)
  mem_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  jobs=$cpus
  if [ -n "$mem_kb" ]; then
    local by_mem=$((mem_kb / 1024 / per_job_mb))
    if [ "$by_mem" -lt "$jobs" ]; then jobs=$by_mem; fi
  fi
  if [ "$jobs" -lt 1 ]; then jobs=1; fi
  echo "$jobs"
}

# needs_configure <build dir>: true when the build folder has no build files yet or a CMake file
# of the tree changed since they were written. (A build step also re-runs CMake by itself when
# it sees a changed CMake file; the check spares the explicit configure step otherwise.)
needs_configure() {
  local dir=$1
  [ -f "$dir/build.ninja" ] && [ -f "$dir/CMakeCache.txt" ] || return 0
  local changed
  changed=$(find . \( -path ./build -o -path ./.git -o -path "./$dir" \) -prune -o \
                 \( -name CMakeLists.txt -o -name '*.cmake' \) -newer "$dir/build.ninja" -print -quit)
  [ -n "$changed" ]
}
