#!/bin/sh
# test-summary.sh BUILD_FOLDER...
# After ctest has run in each BUILD_FOLDER: how many tests passed, failed
# and were skipped there, and how many of the tests that mount small disks
# of their own (the full-disk and read-only tests) did not run, with why.
set -u

printf '\nTests run by make test:\n'
total_safety=0
total_not_run=0
reasons=""
for folder in "$@"; do
  log=$folder/Testing/Temporary/LastTest.log
  if [ ! -f "$log" ]; then
    printf '  %-16s no tests were run\n' "$folder/"
    continue
  fi
  # One line for each test: its result, whether it mounted a disk of its
  # own (or would have), and the reason for its skip.
  results=$(awk '
    / Test: / && !name { name = substr($0, index($0, "Test: ") + 6) }
    /^Output:$/ { output = 1; safety = 0; reason = ""; next }
    output && /^<end of output>$/ { output = 0; next }
    output && /Ran in a mount namespace of its own\.|no small disk: / { safety = 1 }
    output && reason == "" && previous ~ /: Skipped$/ { reason = $0 }
    output { previous = $0; next }
    /^Skip regular expression found in output/ { result = "skipped" }
    /^Test Passed\.$/ && result == "" { result = "passed" }
    /^Test Failed\.$|^Test Failed|Test Pass Reason:.*Required regular/ { result = "failed" }
    /" end time: / {
      printf "%s\t%d\t%s\t%s\n", (result == "" ? "failed" : result), safety, name, reason
      name = ""; result = ""; previous = ""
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
