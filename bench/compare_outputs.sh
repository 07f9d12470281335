#!/bin/sh
# Checks that a converter writes the same bytes as a reference converter:
# the movie, the thumbnail, the console text and the exit status, for the
# benchmark clips and for small clips with other switches. The converter
# under test runs twice, with every core and pinned to one, since the
# output must not depend on the number of threads.
#
#   bench/compare_outputs.sh CONVERTER REFERENCE
#
# REFERENCE is a converter binary, or a git revision of this repository,
# which is then built once from `git archive` into the cache folder; its
# outputs are kept there too. BENCH_QUICK=1 uses the shorter long clips
# (see bench/media.sh); BENCH_SMALL_ONLY=1 leaves the long clips out.
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/media.sh
. "$here/media.sh"

[ $# -eq 2 ] || {
  echo "usage: $0 CONVERTER REFERENCE-CONVERTER-OR-REVISION" >&2
  exit 2
}
candidate=$(realpath "$1")
reference=$2

# clip|switches, one case a line.
cases='small_cif25|
small_cif25|/s
small_cif25|/a
small_cif25|/f:25 /q:90 /t:1500
small_cif25|/w:168 /h:100 /f:15
small_cif25|/w:640 /h:480 /s
small_qvga30|
small_qvga30|/a /t:-1
small_qvga30|/w:328 /h:248
small_odd|
small_odd|/a
small_odd|/s /f:29
small_wvga|
small_wvga|/a /w:800 /h:480
small_60fps|
small_60fps|/f:25 /t:700
small_vga|/a
small_vga|/w:160 /h:96 /f:1
small_vga_rotated|
small_vga_rotated|/a /s
small_1080p|
small_1080p|/s /f:60
small_1080p|/a /w:640 /h:360
small_full_range|
small_rgb24|
small_rgb24|/s
small_pal8|
small_10bit|
small_10bit|/a
small_1080i|
small_1080i|/w:1000 /h:560
small_hevc_fields|
small_hevc_fields|/k
small_pq|
small_hlg|/q:90
small_nv12|
small_p010|
small_12bit|
small_anamorphic|/k
small_vga_rot180|
small_vga_rot270|/k
small_mjpeg422|
small_bframes|
small_sound_only|
small_not_media|'
if [ "${BENCH_SMALL_ONLY:-0}" != 1 ]; then
  cases="$cases
h264_1080p30_aac|
h264_1080p30_aac|/s /t:2500
mpeg4_480p25_pcm|
hevc_2160p30|
h264_720p60_aac|
h264_720p60_aac|/f:25
mjpeg_720p30_pcm|
mjpeg_1080p30_pcm|"
fi

mkdir -p "$bench_cache"
if [ -x "$reference" ] && [ ! -d "$reference" ]; then
  reference_binary=$(realpath "$reference")
  reference_outputs=$(mktemp -d "$bench_cache/reference-outputs.XXXXXX")
  keep_reference=0
else
  revision=$(git -C "$here/.." rev-parse --short "$reference^{commit}") || exit 2
  tree=$bench_cache/reference-$revision
  reference_binary=$tree/build/tallowick
  if [ ! -x "$reference_binary" ]; then
    echo "building revision $revision in $tree" >&2
    rm -rf "$tree"
    mkdir -p "$tree/source"
    git -C "$here/.." archive "$revision" | tar -x -C "$tree/source" || exit 2
    cmake -S "$tree/source" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
      cmake --build "$tree/build" --target tallowick -j 4 >/dev/null || exit 2
  fi
  reference_outputs=$tree/outputs$bench_suffix
  keep_reference=1
fi

work=$(mktemp -d "$bench_cache/compare.XXXXXX")
trap 'rm -rf "$work"; [ "$keep_reference" = 1 ] || rm -rf "$reference_outputs"' EXIT

# run CONVERTER CLIP SWITCHES DESTINATION [PINNING...]: the outputs of one
# case into DESTINATION (movie, thumbnail, console text, exit status).
run() {
  converter=$1
  clip=$2
  switches=$3
  destination=$4
  shift 4
  mkdir -p "$destination" "$work/run"
  base=$work/run/input
  rm -f "$base".*
  ln -s "$clip" "$base.${clip##*.}"
  # shellcheck disable=SC2086
  "$@" "$converter" "$base.${clip##*.}" $switches >"$destination/console.raw" 2>&1
  echo $? >"$destination/status"
  # Lines that name the input name it by the work folder, which differs
  # from run to run: it is written as "RUN/" instead.
  sed "s|$work/run/|RUN/|g" "$destination/console.raw" >"$destination/console.txt"
  rm -f "$destination/console.raw"
  for output in MOV JPG; do
    if [ -e "$base.$output" ]; then mv "$base.$output" "$destination/$output"; fi
  done
}

failures=0
total=0
number=0
echo "$cases" | {
  while IFS='|' read -r name switches; do
    number=$((number + 1))
    clip=$(bench_media "$name") || exit 2
    label="$name ${switches:-(defaults)}"
    # Outputs kept without this mark were made before the console text
    # named the work folder "RUN/": they are made again.
    kept="$label, work folder as RUN/"
    expected=$reference_outputs/case$number
    if [ ! -f "$expected/status" ] || [ "$(cat "$expected/label")" != "$kept" ]; then
      rm -rf "$expected"
      run "$reference_binary" "$clip" "$switches" "$expected"
      echo "$kept" >"$expected/label"
    fi
    for pinning in all one; do
      total=$((total + 1))
      actual=$work/case$number-$pinning
      if [ $pinning = one ]; then
        run "$candidate" "$clip" "$switches" "$actual" taskset -c 0
      else
        run "$candidate" "$clip" "$switches" "$actual"
      fi
      differing=""
      for file in MOV JPG console.txt status; do
        if [ -e "$expected/$file" ] || [ -e "$actual/$file" ]; then
          cmp -s "$expected/$file" "$actual/$file" || differing="$differing $file"
        fi
      done
      verdict=same
      [ -z "$differing" ] || verdict="DIFFERENT:$differing"
      printf '%-48s %-4s cores: %s\n' "$label" "$pinning" "$verdict"
      [ "$verdict" = same ] || failures=$((failures + 1))
    done
  done
  echo "$((total - failures)) of $total runs write the same bytes as the reference"
  [ "$failures" -eq 0 ]
}
