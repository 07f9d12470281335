#!/bin/sh
# The converter beside the ffmpeg tool doing the nearest same job, and beside
# the ffmpeg tool decoding alone: wall time, CPU time (user + system) and
# peak memory of each, run in turns, with every core and pinned to two; and
# for each clip the picture quality of the converter's movie and of the
# tool's: the tenth-percentile frame PSNR against the tool's full decode of
# the source, stretched by area to the movie's size (bench_psnr10 in
# bench/media.sh). Then the converter's peak memory on a one-minute and a
# ten-minute input.
#
#   bench/run.sh BUILD_DIR
#
# BENCH_QUICK=1: shorter clips and three rounds, for quick checks while
# working. BENCH_ROUNDS=N sets the rounds; BENCH_CLIPS="a b" picks clips;
# BENCH_PINNINGS="all two" picks the runs; BENCH_LENGTH=0 leaves out the
# memory check against the input's length; BENCH_TWO_CORES=2,3 pins to other
# cores than 0 and 1 (when those are busy with other work). Clips are made
# once into the cache folder (bench/media.sh).
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/media.sh
. "$here/media.sh"

[ $# -eq 1 ] || {
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
}
converter=$(bench_converter_in "$1") || exit 2
timer=/usr/bin/time
[ -x "$timer" ] || {
  echo "GNU time is missing (WITH_BENCH=1 scripts/install-deps.sh)" >&2
  exit 2
}

if [ "$bench_quick" = 1 ]; then rounds=${BENCH_ROUNDS:-3}; else rounds=${BENCH_ROUNDS:-5}; fi
clips=${BENCH_CLIPS:-h264_1080p30_aac mpeg4_480p25_pcm hevc_2160p30 hevc_2160p30_hlg h264_720p60_aac h264_1080i25_aac mjpeg_720p30_pcm mjpeg_1080p30_pcm}
pinnings=${BENCH_PINNINGS:-all two}

work=$(mktemp -d "${TMPDIR:-/tmp}/tallowick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# measure LABEL COMMAND...: one run, its "wall cpu peak" (seconds, seconds,
# MiB) appended to $work/LABEL. A run that fails stops the benchmark.
measure() {
  label=$1
  shift
  if ! "$timer" -f '%e %U %S %M' -o "$work/last" "$@" >/dev/null 2>"$work/errors"; then
    echo "failed: $*" >&2
    cat "$work/errors" >&2
    exit 1
  fi
  tail -n 1 "$work/last" | awk '{ printf "%.2f %.2f %.1f\n", $1, $2 + $3, $4 / 1024 }' \
    >>"$work/$label"
}

bench_machine_line
echo "Converter: $converter"
echo "Rounds: $rounds, in turns; times in seconds, peak memory in MiB, PSNR in dB"

for name in $clips; do
  clip=$(bench_media "$name") || exit 1
  ln -sf "$clip" "$work/input.${clip##*.}"
  input=$work/input.${clip##*.}
  # The movies of the clip's first round, for their PSNR.
  rm -f "$work/converter.mov" "$work/ffmpeg-first.mov"
  psnr_converter=-
  psnr_ffmpeg=-
  for pinning in $pinnings; do
    case $pinning in
      all) pin="" ;;
      two) pin="taskset -c ${BENCH_TWO_CORES:-0,1}" ;;
      *)
        echo "unknown pinning $pinning" >&2
        exit 2 ;;
    esac
    rm -f "$work/converter" "$work/ffmpeg" "$work/decoding"
    round=1
    while [ "$round" -le "$rounds" ]; do
      # A different one goes first in each round.
      order="converter ffmpeg decoding"
      case $((round % 3)) in
        2) order="ffmpeg decoding converter" ;;
        0) order="decoding converter ffmpeg" ;;
      esac
      for what in $order; do
        case $what in
          converter)
            # shellcheck disable=SC2086
            measure converter $pin "$converter" "$input" ;;
          ffmpeg)
            # shellcheck disable=SC2086
            measure ffmpeg $pin ffmpeg -nostdin -y -i "$input" \
              -vf scale=320:240:flags=area,fps=30 -c:v mjpeg -q:v 3 -c:a pcm_u8 -ar 8000 \
              -ac 1 -f mov "$work/ffmpeg.mov" ;;
          decoding)
            # shellcheck disable=SC2086
            measure decoding $pin ffmpeg -nostdin -i "$input" -f null - ;;
        esac
      done
      if [ ! -e "$work/converter.mov" ] && [ -e "$work/input.MOV" ]; then
        mv "$work/input.MOV" "$work/converter.mov"
        mv "$work/ffmpeg.mov" "$work/ffmpeg-first.mov"
      fi
      rm -f "$work"/input.MOV "$work"/input.JPG "$work/ffmpeg.mov"
      round=$((round + 1))
    done
    if [ "$psnr_converter" = - ] && [ -e "$work/converter.mov" ]; then
      psnr_converter=$(bench_psnr10 "$work/converter.mov" "$input")
      psnr_ffmpeg=$(bench_psnr10 "$work/ffmpeg-first.mov" "$input")
    fi

    echo
    echo "== $(basename "$clip"), $([ "$pinning" = all ] && echo "all $(nproc) cores" || echo "pinned to two cores (${BENCH_TWO_CORES:-0,1})")"
    printf '%-10s %-7s %-28s %-28s %s\n' "" "psnr10" "wall" "cpu" "peak"
    for what in converter ffmpeg decoding; do
      case $what in
        converter) psnr=$psnr_converter ;;
        ffmpeg) psnr=$psnr_ffmpeg ;;
        *) psnr=- ;;
      esac
      printf '%-10s %-7s %-28s %-28s %s   (median %s / %s / %s)\n' "$what" "$psnr" \
        "$(cut -d' ' -f1 "$work/$what" | tr '\n' ' ')" \
        "$(cut -d' ' -f2 "$work/$what" | tr '\n' ' ')" \
        "$(cut -d' ' -f3 "$work/$what" | tr '\n' ' ')" \
        "$(bench_column_median "$work/$what" 1)" "$(bench_column_median "$work/$what" 2)" "$(bench_column_median "$work/$what" 3)"
    done
    for base in ffmpeg decoding; do
      printf 'converter/%-9s wall %s   cpu %s   peak %s\n' "$base" \
        "$(bench_ratio "$(bench_column_median "$work/converter" 1)" "$(bench_column_median "$work/$base" 1)")" \
        "$(bench_ratio "$(bench_column_median "$work/converter" 2)" "$(bench_column_median "$work/$base" 2)")" \
        "$(bench_ratio "$(bench_column_median "$work/converter" 3)" "$(bench_column_median "$work/$base" 3)")"
    done
  done
  rm -f "$work/input.${clip##*.}"
done

if [ "${BENCH_LENGTH:-1}" = 1 ]; then
  echo
  echo "== peak memory against the input's length (all cores)"
  rm -f "$work/short" "$work/long"
  for name in h264_1080p30_aac h264_1080p30_aac_x10; do
    clip=$(bench_media "$name") || exit 1
    ln -sf "$clip" "$work/input.${clip##*.}"
    label=short
    [ "$name" = h264_1080p30_aac ] || label=long
    measure "$label" "$converter" "$work/input.${clip##*.}"
    rm -f "$work"/input.*
    printf '%-36s wall %s  cpu %s  peak %s MiB\n' "$(basename "$clip")" \
      "$(bench_column_median "$work/$label" 1)" "$(bench_column_median "$work/$label" 2)" "$(bench_column_median "$work/$label" 3)"
  done
  echo "long/short peak $(bench_ratio "$(bench_column_median "$work/long" 3)" "$(bench_column_median "$work/short" 3)")"
fi
