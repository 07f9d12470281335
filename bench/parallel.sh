#!/bin/sh
# How many conversions at once pay: a batch of short clips converted by GNU
# parallel with 1, 2, 3 and 4 jobs at a time, on two cores, on four and on
# all of them. One conversion already spreads over every core it may use, so
# this measures what running several side by side adds on top.
#
#   bench/parallel.sh BUILD_DIR
#
# Prints the median wall time of each batch and its speed-up over one job at
# a time. BENCH_BATCH=8 sets the clips in a batch (each a copy of the
# ten-second 1280 x 720 H.264 clip of bench/media.sh), BENCH_JOBS="1 2 3 4"
# the jobs at a time, BENCH_CORES="0-1 0-3 all" the cores (taskset lists),
# BENCH_ROUNDS=3 the rounds whose median counts. Needs GNU parallel
# (WITH_BENCH=1 scripts/install-deps.sh).
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/media.sh
. "$here/media.sh"

[ $# -eq 1 ] || {
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
}
converter=$(bench_converter_in "$1") || exit 2
command -v parallel >/dev/null || {
  echo "GNU parallel is missing (WITH_BENCH=1 scripts/install-deps.sh)" >&2
  exit 2
}

batch=${BENCH_BATCH:-8}
jobs_list=${BENCH_JOBS:-1 2 3 4}
cores_list=${BENCH_CORES:-0-1 0-3 all}
rounds=${BENCH_ROUNDS:-3}

clip=$(bench_media h264_720p30_short) || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/tallowick-parallel.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
index=1
while [ "$index" -le "$batch" ]; do
  ln -s "$clip" "$work/in/clip$index.mp4"
  index=$((index + 1))
done

# batch_seconds CORES JOBS: the wall time of converting the whole batch.
batch_seconds() {
  pin=""
  [ "$1" = all ] || pin="taskset -c $1"
  rm -f "$work"/out/*
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  if ! $pin parallel --will-cite -j "$2" "$converter" {} /o:"$work/out/" ">/dev/null" \
    ::: "$work"/in/*.mp4; then
    echo "a conversion failed (cores $1, $2 jobs)" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}

bench_machine_line
echo "Converter: $converter"
echo "Batch: $batch copies of $(basename "$clip"); median of $rounds rounds; wall seconds"
echo
printf '%-8s' "cores"
for jobs in $jobs_list; do printf '%-18s' "-j $jobs"; done
echo
for cores in $cores_list; do
  label=$cores
  [ "$cores" = all ] && label="all $(nproc)"
  printf '%-8s' "$label"
  first=""
  for jobs in $jobs_list; do
    : >"$work/times"
    round=1
    while [ "$round" -le "$rounds" ]; do
      batch_seconds "$cores" "$jobs" >>"$work/times" || exit 1
      round=$((round + 1))
    done
    seconds=$(bench_median <"$work/times")
    [ -n "$first" ] || first=$seconds
    printf '%-18s' "$seconds (x$(bench_ratio "$first" "$seconds"))"
  done
  echo
done
