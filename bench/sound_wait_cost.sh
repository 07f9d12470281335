#!/bin/sh
# What the waits between the sound side and the picture side cost: the
# converter pinned to two cores on the main clip with its sound and on the
# same pictures without sound (the sound side then never runs or waits), in
# turns. The difference in CPU time is the sound side's whole cost, its
# waits included.
#
#   bench/sound_wait_cost.sh CONVERTER [ROUNDS]
#
# BENCH_QUICK=1 uses the shorter clip (bench/media.sh).
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/media.sh
. "$here/media.sh"

[ $# -ge 1 ] || {
  echo "usage: $0 CONVERTER [ROUNDS]" >&2
  exit 2
}
converter=$(realpath "$1")
rounds=${2:-5}

with=$(bench_media h264_1080p30_aac) || exit 1
without=${with%.mp4}-silent.mp4
if [ ! -s "$without" ]; then
  bench_ffmpeg -i "$with" -an -c copy "$without" || exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tallowick-wait.XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$with" "$work/with.mp4"
ln -s "$without" "$work/without.mp4"

round=1
while [ "$round" -le "$rounds" ]; do
  for kind in with without; do
    /usr/bin/time -f '%e %U %S' -o "$work/last" taskset -c 0,1 "$converter" \
      "$work/$kind.mp4" >/dev/null || exit 1
    awk '{ printf "%.2f %.2f %.2f\n", $1, $2 + $3, $3 }' "$work/last" >>"$work/$kind"
  done
  round=$((round + 1))
done

echo "Converter: $converter, pinned to two cores, $rounds rounds (seconds)"
for kind in with without; do
  printf '%-14s wall %s  cpu %s  of which system %s\n' "$kind sound" \
    "$(bench_column_median "$work/$kind" 1)" "$(bench_column_median "$work/$kind" 2)" "$(bench_column_median "$work/$kind" 3)"
done
awk -v a="$(bench_column_median "$work/with" 2)" -v b="$(bench_column_median "$work/without" 2)" \
  'BEGIN { printf "sound side costs %.2f s of CPU\n", a - b }'
