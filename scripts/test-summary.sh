#!/bin/sh
# test-summary.sh BUILD_FOLDER...
# After ctest has run in each BUILD_FOLDER (the tests in GoogleTest's shards,
# in its test-shards/ folder, as `make test` runs them; or each test on its
# own, in the folder itself): how many tests passed, failed and were skipped
# there, and how many of the tests that mount small disks of their own (the
# full-disk and read-only tests) did not run, with why. The tests are read
# from GoogleTest's lines in the programs' output.
set -u

printf '\nTests run by make test:\n'
total_safety=0
total_not_run=0
reasons=""
for folder in "$@"; do
  log=$folder/test-shards/Testing/Temporary/LastTest.log
  [ -f "$log" ] || log=$folder/Testing/Temporary/LastTest.log
  if [ ! -f "$log" ]; then
    printf '  %-16s no tests were run\n' "$folder/"
    continue
  fi
  # One line for each test: its result, whether it mounted a disk of its
  # own (or would have), and the reason for its skip. A test whose program
  # ended before the test did failed; so did a program that failed after
  # its tests had passed (a leak found at its exit, say), counted as one
  # test under its own name.
  results=$(awk '
    function end(result) {
      printf "%s\t%d\t%s\t%s\n", result, safety, name, (result == "skipped" ? reason : "")
      running = 0
      if (result == "failed") failures++
    }
    / Test: / && program == "" { program = substr($0, index($0, "Test: ") + 6); failures = 0 }
    /^Output:$/ { output = 1; running = 0; next }
    output && /^<end of output>$/ { if (running) end("failed"); output = 0; next }
    output && /^\[ RUN      \] / {
      name = substr($0, 14); running = 1; safety = 0; reason = ""; previous = ""; next
    }
    output && running && /^\[       OK \] / { end("passed"); next }
    output && running && /^\[  SKIPPED \] / { end("skipped"); next }
    output && running && /^\[  FAILED  \] / { end("failed"); next }
    output && running && /Ran in a mount namespace of its own\.|no small disk: / { safety = 1 }
    output && running && reason == "" && previous ~ /: Skipped$/ { reason = $0 }
    output && running { previous = $0; next }
    output { next }
    /^Test Failed|Test Pass Reason:.*Required regular/ { programFailed = 1 }
    /" end time: / {
      if (programFailed && failures == 0) {
        safety = 0; name = program; end("failed")
      }
      program = ""; programFailed = 0
    }
  ' "$log")
  count() { printf '%s\n' "$results" | awk -F '\t' -v r="$1" '$1 == r' | grep -c .; }
  safety=$(printf '%s\n' "$results" | awk -F '\t' '$2 == 1' | grep -c .)
  not_run=$(printf '%s\n' "$results" | awk -F '\t' '$2 == 1 && $1 == "skipped"' | grep -c .)
  printf '  %-16s %4d passed, %3d failed, %3d skipped\n' "$folder/" "$(count passed)" \
    "$(count failed)" "$(count skipped)"
  total_safety=$((total_safety + safety))
  total_not_run=$((total_not_run + not_run))
  reasons=$reasons$(printf '%s\n' "$results" | awk -F '\t' -v f="$folder/" '
    $1 == "skipped" { count[$4]++ }
    END { for (reason in count) printf "\n  %-16s %3d: %s", f, count[reason], reason }')
done
printf '  Safety tests on small disks of their own (full or read-only disk): %d, of which %d did not run\n' \
  "$total_safety" "$total_not_run"
if [ -n "$reasons" ]; then
  printf 'Skipped, by reason:%s\n' "$reasons"
fi
