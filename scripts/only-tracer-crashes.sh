#!/usr/bin/env bash
# bash scripts/only-tracer-crashes.sh <build folder>: succeeds when the last ctest run there failed
# and every entry it failed failed only because LeakSanitizer's thread-stopping tracer crashed at
# the program's exit, after all of its cases had passed: the entry's output ends with GoogleTest's
# passed line ("[  PASSED  ] N tests.") followed by the tracer's lines alone, and holds no failed
# case and no sanitizer's report. The leak check did not run there, and nothing was found wrong;
# anything else (a failed case, a report, the crash before the passed line, other output after
# the tracer's lines) fails this check, so the failure stands.
set -euo pipefail
dir=$1/Testing/Temporary
[ -s "$dir/LastTestsFailed.log" ] || exit 1

# The entry's own output, as ctest kept it in its log.
output_of() {
  awk -v n="$1" '
    !on && index($0, "Testing: " n) && substr($0, index($0, ": ") + 2) == n {on = 1; next}
    on == 1 && $0 == "Output:" {on = 2; getline; next}
    on == 2 && $0 == "<end of output>" {exit}
    on == 2 {print}' "$dir/LastTest.log"
}

passed='^\[  PASSED  \] [0-9]+ tests?\.$'
# What LeakSanitizer prints when its tracer crashes: the signal, the fatal error and its hints.
tracer='^(Tracer caught signal [0-9]+: addr=0x[0-9a-f]+ pc=0x[0-9a-f]+ sp=0x[0-9a-f]+|(==[0-9]+==)?LeakSanitizer has encountered a fatal error\.|(==[0-9]+==)?HINT: .*)$'
fatal='^(==[0-9]+==)?LeakSanitizer has encountered a fatal error\.$'

while IFS= read -r line; do
  name=${line#*:}
  mapfile -t out < <(output_of "$name")
  n=${#out[@]}
  while [ "$n" -gt 0 ] && [ -z "${out[n - 1]}" ]; do n=$((n - 1)); done
  crashed=0
  while [ "$n" -gt 0 ] && [[ ${out[n - 1]} =~ $tracer ]]; do
    if [[ ${out[n - 1]} =~ $fatal ]]; then crashed=1; fi
    n=$((n - 1))
  done
  [ "$crashed" = 1 ] && [ "$n" -gt 0 ] && [[ ${out[n - 1]} =~ $passed ]] || exit 1
  for text in "${out[@]}"; do
    case "$text" in *"[  FAILED  ]"* | *"ERROR: "*Sanitizer* | *"runtime error"*) exit 1 ;; esac
  done
done < "$dir/LastTestsFailed.log"
