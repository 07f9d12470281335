#!/bin/bash
# run_fuzzers.sh BUILD_DIR SECONDS [JOBS]
# Runs each fuzz target of BUILD_DIR (configured with TALLOWICK_FUZZ=ON, the
# targets built) for SECONDS, at most JOBS (default 3) at a time, and prints
# libFuzzer's "Done N runs in M second(s)" line of each with the coverage it
# reached (in fork mode, -fork=N, its last progress line). Everything lives
# under BUILD_DIR/fuzz/:
#   seeds/TARGET    the seed inputs, made by fuzz_seeds (again when it changed)
#   corpus/TARGET   what the fuzzer found worth keeping in the last run, or
#                   in every run since it was emptied with FUZZ_KEEP_CORPUS=1
#   TARGET.log      libFuzzer's output of the last run
#   findings/       the input of any finding (TARGET-crash-*, TARGET-timeout-*,
#                   TARGET-oom-*, ...)
# Ends with status 1 when any target had a finding (a crash, a timeout, an
# exhausted memory, a check of the target that failed), naming its input and
# showing the end of its log.
#
# A run starts from the seeds alone unless FUZZ_KEEP_CORPUS=1: a grown
# corpus is run through whole before any new input is tried, which after a
# long run would take the whole of a short one.
#
# Each target runs on one core of its own (of those this script may use,
# taken in turn): one conversion's threads then take turns on it, which on
# this tree's inputs gives the most runs a second, and the targets side by
# side keep to as many cores as there are targets.
#
# Each run is bounded so that an input that makes a valid but very long
# movie is not taken for a fault: -timeout per input, -rss_limit_mb for the
# whole process. FUZZ_TIMEOUT and FUZZ_RSS_LIMIT_MB override them; further
# libFuzzer options may come in FUZZ_OPTIONS.
set -u

[ $# -ge 2 ] || {
  echo "usage: $0 BUILD_DIR SECONDS [JOBS]" >&2
  exit 2
}
build=$(cd "$1" && pwd) || exit 2
seconds=$2
jobs=${3:-3}
[ "$jobs" -gt 3 ] && jobs=3
[ "$jobs" -lt 1 ] && jobs=1
targets="conversion command_line movie_writer"
fuzz="$build/fuzz"
binaries="$build/tests/fuzz"

for target in $targets fuzz_seeds; do
  binary="$binaries/$target"
  [ "$target" = fuzz_seeds ] || binary="${binary}_fuzzer"
  [ -x "$binary" ] || {
    echo "$binary is missing: build the fuzz targets first (make fuzz)" >&2
    exit 2
  }
done

mkdir -p "$fuzz/findings" || exit 1
if [ ! -e "$fuzz/seeds/.made" ] || [ "$binaries/fuzz_seeds" -nt "$fuzz/seeds/.made" ]; then
  rm -rf "$fuzz/seeds"
  echo "Making the seed inputs in $fuzz/seeds/"
  "$binaries/fuzz_seeds" "$fuzz/seeds" || exit 1
  touch "$fuzz/seeds/.made"
fi

# The cores this script may run on, one number a line.
usable_cores() {
  local list range
  list=$(taskset -cp $$ | sed 's/.*: *//')
  for range in ${list//,/ }; do
    seq "${range%-*}" "${range#*-}"
  done
}
cores=($(usable_cores))

# run TARGET CORE: one target's run on CORE, its output in its log.
run() {
  local target=$1 core=$2
  [ "${FUZZ_KEEP_CORPUS:-0}" = 1 ] || rm -rf "$fuzz/corpus/$target"
  mkdir -p "$fuzz/corpus/$target"
  # Standard output (the converter's messages) is dropped; standard error
  # keeps libFuzzer's lines, the sanitizers' reports and the targets' own.
  taskset -c "$core" "$binaries/${target}_fuzzer" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-60}" \
    -rss_limit_mb="${FUZZ_RSS_LIMIT_MB:-2048}" -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$fuzz/findings/$target-" ${FUZZ_OPTIONS:-} \
    "$fuzz/corpus/$target" "$fuzz/seeds/$target" > "$fuzz/$target.log" 2>&1
}

# report TARGET STATUS: its Done line and coverage, or its findings. In
# fork mode (-fork=N), which prints no Done line, its last progress line.
report() {
  local target=$1 status=$2 log="$fuzz/$1.log"
  local done coverage found
  done=$(grep -a '^Done [0-9]* runs' "$log" | tail -n 1)
  [ -n "$done" ] || done=$(grep -a '^#[0-9]*: cov: ' "$log" | tail -n 1)
  coverage=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  # libFuzzer also keeps the inputs that took more than ten seconds
  # (slow-unit-*): on a busy machine a valid conversion may; only the
  # -timeout above marks an input that hangs.
  found=$(find "$fuzz/findings" -name "$target-*" ! -name "$target-slow-unit-*" \
    -newer "$fuzz/started" 2> /dev/null)
  if [ "$status" -eq 0 ] && [ -n "$done" ] && [ -z "$found" ]; then
    echo "$target: $done ($coverage)"
    return 0
  fi
  echo "$target: a finding (status $status); the end of $log:" >&2
  grep -a -v '^tallowick: ' "$log" | tail -n 40 >&2
  [ -z "$found" ] || echo "Its inputs: $found" >&2
  return 1
}

touch "$fuzz/started"
echo "Fuzzing each target for $seconds s, $jobs at a time (logs in $fuzz/)"
failed=0
remaining=($targets)
while [ ${#remaining[@]} -gt 0 ]; do
  batch=("${remaining[@]:0:$jobs}")
  remaining=("${remaining[@]:$jobs}")
  pids=()
  for index in "${!batch[@]}"; do
    run "${batch[$index]}" "${cores[$((index % ${#cores[@]}))]}" &
    pids+=($!)
  done
  for index in "${!batch[@]}"; do
    wait "${pids[$index]}"
    status=$?
    report "${batch[$index]}" "$status" || failed=1
  done
done
exit "$failed"
