#!/usr/bin/env bash
# The test command's rerun rule (scripts/only-tracer-crashes.sh) over ctest logs made up for it:
# only entries whose output ends with GoogleTest's passed line and then the tracer's lines alone
# run again; a failed case, a sanitizer's report, the crash before the passed line or other
# output after it leave the failure standing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed='[  PASSED  ] 636 tests.'
signal='Tracer caught signal 11: addr=0x0 pc=0x7f3a2c0e1b2d sp=0x7f3a1bffecf0'
fatal='==4182==LeakSanitizer has encountered a fatal error.'
hints=$'==4182==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n==4182==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)'
tracer="$signal"$'\n'"$fatal"$'\n'"$hints"
crashed=$'[ RUN      ] A.b\n[       OK ] A.b (3 ms)\n[==========] 636 tests from 108 test suites ran. (102429 ms total)\n'"$passed"$'\n'"$tracer"

# log <entry name> <output>...: a ctest log of failed entries, each with its output, as ctest
# writes them; an empty name, none.
log() {
  local dir=$scratch/Testing/Temporary i=1
  rm -rf "$scratch/Testing"
  mkdir -p "$dir"
  : > "$dir/LastTestsFailed.log"
  while [ $# -ge 2 ] && [ -n "$1" ]; do
    echo "$i:$1" >> "$dir/LastTestsFailed.log"
    printf '%s\n' "$i/9 Testing: $1" "$i/9 Test: $1" "Command: \"$1\"" "Directory: /b" "\"$1\" start time: Jan 01 00:00 UTC" \
      "Output:" "----------------------------------------------------------" "$2" "<end of output>" \
      "Test time =   1.00 sec" "----------------------------------------------------------" "Test Failed." \
      "\"$1\" end time: Jan 01 00:00 UTC" "\"$1\" time elapsed: 00:00:01" \
      "----------------------------------------------------------" "" >> "$dir/LastTest.log"
    i=$((i + 1))
    shift 2
  done
}

failures=0
# expect <rerun|stand> <what> <entry name> <output> [<entry name> <output>]...
expect() {
  local want=$1 what=$2 got=stand
  shift 2
  log "$@"
  if bash "$repo/scripts/only-tracer-crashes.sh" "$scratch"; then got=rerun; fi
  if [ "$got" = "$want" ]; then
    echo "ok: $what"
  else
    echo "FAIL: $what: $got, not $want"
    failures=$((failures + 1))
  fi
}

expect rerun "the passed line, then the tracer's lines" test_Vesk.whole "$crashed"
expect rerun "two entries that crashed so" test_Vesk.whole "$crashed" Core.DiskFs "$crashed"
expect rerun "blank lines after the tracer's" test_Vesk.whole "$crashed"$'\n\n'
expect rerun "a one-case run" Core.DiskFs $'[  PASSED  ] 1 test.\n'"$tracer"
expect stand "one of two entries failed otherwise" test_Vesk.whole "$crashed" Core.DiskFs $'[  FAILED  ] 1 test, listed below:'
expect stand "a failed case after the passed line" test_Vesk.whole \
  $'[  PASSED  ] 635 tests.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.b\n'"$tracer"
expect stand "a failed case before the passed line" test_Vesk.whole $'[  FAILED  ] A.b (3 ms)\n'"$crashed"
expect stand "a sanitizer's report in a child" test_Vesk.whole \
  $'==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n'"$crashed"
expect stand "a runtime error" test_Vesk.whole $'a.cpp:3:5: runtime error: signed integer overflow\n'"$crashed"
expect stand "the tracer's lines before the passed line" test_Vesk.whole "$tracer"$'\n'"$passed"
expect stand "other output after the tracer's lines" test_Vesk.whole "$crashed"$'\nSegmentation fault'
expect stand "no passed line" test_Vesk.whole $'[ RUN      ] A.b\n'"$tracer"
expect stand "the hints without the fatal error" test_Vesk.whole "$passed"$'\n'"$hints"
expect stand "the passed line alone (a timeout)" test_Vesk.whole "$passed"
expect stand "no failed entry" "" ""

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all rerun cases as expected"
