# Test media for the benchmark and the output comparison, made with the
# ffmpeg tool into a cache folder and kept there between runs. Sourced by
# the other scripts; `bench_media NAME` prints the path of clip NAME, making
# it first when it is missing.
#
# The cache folder is $TALLOWICK_BENCH_CACHE, or tallowick-bench in the
# user's cache folder. With BENCH_QUICK=1 the long clips are made shorter (the
# names say so), for quick rounds while working.

bench_cache=${TALLOWICK_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallowick-bench}
bench_quick=${BENCH_QUICK:-0}

# Seconds of the long clips.
if [ "$bench_quick" = 1 ]; then
  bench_long=10
  bench_uhd=3
  bench_suffix=-quick
else
  bench_long=60
  bench_uhd=10
  bench_suffix=
fi

# Prints the absolute path of the converter built in folder $1; fails with a
# line on standard error when there is none.
bench_converter_in() {
  bench_built=$(realpath -m "$1/tallowick")
  [ -x "$bench_built" ] || {
    echo "no converter at $bench_built" >&2
    return 1
  }
  echo "$bench_built"
}

# The median of the numbers on standard input, one a line.
bench_median() {
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median of column $2 of file $1 (numbers apart by single spaces).
bench_column_median() {
  cut -d' ' -f "$2" "$1" | bench_median
}

# $1 / $2 to two places, or "-" when $2 is not positive.
bench_ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}

# A line naming this machine's cores and processor.
bench_machine_line() {
  echo "Machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
}

bench_ffmpeg() {
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@"
}

# Sound of $1 seconds: a rising tone with some noise, so that no chunk of it
# is all the same.
bench_sound() {
  printf '%s' "aevalsrc=0.4*sin(2*PI*(300+20*t)*t)+0.05*(random(0)-0.5):s=48000:d=$1"
}

bench_make() {
  name=$1
  out=$2
  case $name in
    h264_1080p30_aac)
      # The main clip: 1920 x 1080, 30 fps H.264 with AAC sound.
      bench_ffmpeg -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -c:v libx264 -preset veryfast -crf 23 \
        -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 "$out" ;;
    h264_1080p30_aac_x10)
      # The main clip ten times over, for memory against the input's length.
      bench_ffmpeg -stream_loop 9 -i "$(bench_media h264_1080p30_aac)" -c copy "$out" ;;
    mpeg4_480p25_pcm)
      bench_ffmpeg -f lavfi -i "testsrc2=size=640x480:rate=25:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -c:v mpeg4 -q:v 4 -c:a pcm_s16le \
        -ar 44100 -ac 2 "$out" ;;
    hevc_2160p30)
      bench_ffmpeg -f lavfi -i "testsrc2=size=3840x2160:rate=30:duration=$bench_uhd" \
        -f lavfi -i "$(bench_sound "$bench_uhd")" -c:v libx265 -preset ultrafast \
        -x265-params log-level=error -pix_fmt yuv420p -c:a aac -ac 2 "$out" ;;
    hevc_2160p30_hlg)
      # A phone's HDR clip: 10-bit HEVC, HLG in BT.2020.
      bench_ffmpeg -f lavfi -i "testsrc2=size=3840x2160:rate=30:duration=$bench_uhd" \
        -f lavfi -i "$(bench_sound "$bench_uhd")" \
        -vf "zscale=tin=bt709:pin=bt709:min=bt709:t=arib-std-b67:p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le" \
        -c:v libx265 -preset ultrafast -x265-params log-level=error -colorspace bt2020nc \
        -color_primaries bt2020 -color_trc arib-std-b67 -c:a aac -ac 2 "$out" ;;
    h264_720p60_aac)
      bench_ffmpeg -f lavfi -i "testsrc2=size=1280x720:rate=60:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -c:v libx264 -preset veryfast -crf 23 \
        -pix_fmt yuv420p -c:a aac -ac 2 "$out" ;;
    h264_1080i25_aac)
      # Interlaced 1920 x 1080 H.264 as a camcorder or a television recording
      # has it: 25 frames a second, each of two fields of a 50-a-second scene.
      bench_ffmpeg -f lavfi -i "testsrc2=size=1920x1080:rate=50:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -vf interlace=scan=tff -c:v libx264 \
        -preset veryfast -crf 23 -pix_fmt yuv420p -flags +ildct+ilme -x264-params tff=1 \
        -c:a aac -b:a 128k -ac 2 "$out" ;;
    h264_720p30_short)
      # A ten-second clip, for many conversions at once.
      bench_ffmpeg -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 \
        -f lavfi -i "$(bench_sound 10)" -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p \
        -c:a aac -ac 2 "$out" ;;
    # Small clips for the output comparison.
    small_cif25)
      bench_ffmpeg -f lavfi -i testsrc2=size=352x288:rate=25:duration=3 \
        -f lavfi -i "$(bench_sound 3)" -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 1 "$out" ;;
    small_qvga30)
      # Already the default output size: passed through without drawing.
      bench_ffmpeg -f lavfi -i testsrc2=size=320x240:rate=30:duration=2 \
        -f lavfi -i "$(bench_sound 2)" -c:v mpeg4 -q:v 3 -c:a pcm_u8 -ar 8000 -ac 1 "$out" ;;
    small_odd)
      # Odd width and height, an odd frame rate, no sound.
      bench_ffmpeg -f lavfi -i testsrc2=size=318x238:rate=7:duration=3 -vf format=yuv444p,crop=317:237 -c:v ffv1 \
        -pix_fmt yuv444p "$out" ;;
    small_wvga)
      # 4:2:0 pictures 854 wide, not a whole number of the scaler's blocks.
      bench_ffmpeg -f lavfi -i testsrc2=size=854x480:rate=30:duration=2 \
        -f lavfi -i "$(bench_sound 2)" -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 "$out" ;;
    small_60fps)
      bench_ffmpeg -f lavfi -i testsrc2=size=426x240:rate=60:duration=3 \
        -f lavfi -i "$(bench_sound 3)" -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 "$out" ;;
    small_vga_rotated)
      # Stored 640 x 480, shown turned a quarter.
      bench_ffmpeg -i "$(bench_media small_vga)" -c copy -metadata:s:v rotate=90 "$out" ;;
    small_vga)
      bench_ffmpeg -f lavfi -i testsrc2=size=640x480:rate=24000/1001:duration=3 \
        -f lavfi -i "$(bench_sound 3)" -c:v libx264 -pix_fmt yuv420p -c:a aac -ac 2 "$out" ;;
    small_1080p)
      bench_ffmpeg -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=2 \
        -f lavfi -i "$(bench_sound 2)" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
        -c:a aac -ac 2 "$out" ;;
    small_full_range)
      # Full-range 4:4:4 pictures with BT.709 colours.
      bench_ffmpeg -f lavfi -i testsrc2=size=400x300:rate=30:duration=2 -c:v libx264 \
        -pix_fmt yuvj444p -color_range pc -colorspace bt709 "$out" ;;
    small_rgb24)
      # Pictures the decoder gives in 24-bit RGB: converted as they come.
      bench_ffmpeg -f lavfi -i testsrc2=size=400x300:rate=25:duration=2 -c:v png \
        -pix_fmt rgb24 "$out" ;;
    small_pal8)
      # Pictures with a palette.
      bench_ffmpeg -f lavfi -i testsrc2=size=400x300:rate=25:duration=2 -c:v png \
        -pix_fmt pal8 "$out" ;;
    small_10bit)
      # 4:2:0 pictures of 10 bits, which go through 24-bit RGB.
      bench_ffmpeg -f lavfi -i testsrc2=size=640x360:rate=30:duration=2 \
        -f lavfi -i "$(bench_sound 2)" -c:v libx264 -pix_fmt yuv420p10le -c:a aac -ac 2 "$out" ;;
    *)
      echo "unknown clip $name" >&2
      return 1 ;;
  esac
}

bench_media() {
  case $1 in
    small_odd | small_rgb24 | small_pal8) ext=mkv ;;
    mpeg4_* | small_qvga30) ext=avi ;;
    *_1080i25_*) ext=ts ;;
    *) ext=mp4 ;;
  esac
  case $1 in
    small_* | *_short) path=$bench_cache/$1.$ext ;;
    *) path=$bench_cache/$1$bench_suffix.$ext ;;
  esac
  if [ ! -s "$path" ]; then
    mkdir -p "$bench_cache"
    echo "making $path" >&2
    if ! bench_make "$1" "$path.part.$ext" || ! mv "$path.part.$ext" "$path"; then
      rm -f "$path.part.$ext"
      return 1
    fi
  fi
  printf '%s\n' "$path"
}
