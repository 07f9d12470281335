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

# The tenth-percentile frame PSNR (dB) of movie $1 against a full decode of
# its source $2 by the ffmpeg tool: the source's pictures at the movie's
# frame times, each field a picture of its own where the source is
# interlaced, brought to the movie's size by the area stretch with the
# source's colour matrix (BT.709 above 576 rows where it names none, as
# players take it) and, for PQ and HLG, brought to SDR BT.709 by the tool's
# own plain conversion (not the converter's tone curve: the figure of an HDR
# clip compares builds, not the two conversions); both compared in 8-bit
# RGB. Frames past the shorter of the two are not compared. Prints
# "-" when the tool cannot compare them.
bench_psnr10() {
  bench_movie=$1
  bench_source=$2
  bench_stats=$(mktemp "${TMPDIR:-/tmp}/tallowick-psnr.XXXXXX")
  bench_geometry=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate \
    -of csv=p=0 "$bench_movie")
  bench_facts=$(ffprobe -v error -select_streams v:0 \
    -show_entries stream=height,color_space,color_transfer,field_order -of default=nw=1 "$bench_source")
  bench_fact() { printf '%s\n' "$bench_facts" | sed -n "s/^$1=//p" | head -n 1; }
  case $(bench_fact color_space) in
    bt709) bench_matrix=bt709 ;;
    bt470bg | smpte170m) bench_matrix=bt601 ;;
    bt2020nc) bench_matrix=bt2020 ;;
    *)
      bench_matrix=bt601
      [ "$(bench_fact height)" -gt 576 ] 2>/dev/null && bench_matrix=bt709 ;;
  esac
  bench_fields=
  case $(bench_fact field_order) in
    tt | bb | tb | bt) bench_fields="bwdif=mode=send_field," ;;
  esac
  bench_size=$(echo "$bench_geometry" | cut -d, -f1,2 | tr , :)
  bench_rate=$(echo "$bench_geometry" | cut -d, -f3)
  bench_stretch="scale=$bench_size:flags=area"
  bench_transfer=$(bench_fact color_transfer)
  case $bench_transfer in
    arib-std-b67 | smpte2084)
      # Through linear light, SDR white at 203 cd/m2, what lies above it
      # clipped.
      bench_colours="$bench_stretch,zscale=tin=$bench_transfer:min=bt2020nc:pin=bt2020:t=linear:npl=203,format=gbrpf32le,zscale=p=bt709:t=bt709:m=bt709:r=full,format=gbrp" ;;
    *)
      bench_colours="$bench_stretch:in_color_matrix=$bench_matrix,format=gbrp" ;;
  esac
  if ffmpeg -nostdin -v error -i "$bench_movie" -i "$bench_source" -filter_complex \
    "[0:v]format=gbrp[movie];[1:v]${bench_fields}fps=$bench_rate,${bench_colours}[source];[movie][source]psnr=stats_file=$bench_stats:shortest=1" \
    -f null - 2>/dev/null; then
    sed -n 's/.*psnr_avg:\([^ ]*\).*/\1/p' "$bench_stats" | sed 's/^inf$/100/' | sort -n |
      awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } i = int((NR + 9) / 10); printf "%.2f\n", v[i] }'
  else
    echo -
  fi
  rm -f "$bench_stats"
}

bench_ffmpeg() {
  ffmpeg -nostdin -hide_banner -loglevel error -y "$@"
}

# Sound of $1 seconds: a rising tone with some noise, so that no chunk of it
# is all the same.
bench_sound() {
  printf '%s' "aevalsrc=0.4*sin(2*PI*(300+20*t)*t)+0.05*(random(0)-0.5):s=48000:d=$1"
}

# Film-like grain that changes every frame, as a camera's sensor gives it:
# without it a test pattern codes to almost nothing and flatters the
# decoding, the drawing and the PSNR alike.
bench_grain="noise=c0s=10:c1s=4:c2s=4:allf=t"

bench_make() {
  name=$1
  out=$2
  case $name in
    h264_1080p30_aac)
      # The main clip: 1920 x 1080, 30 fps H.264 with AAC sound.
      bench_ffmpeg -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -vf "$bench_grain" -c:v libx264 -preset veryfast -crf 23 \
        -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 "$out" ;;
    h264_1080p30_aac_x10)
      # The main clip ten times over, for memory against the input's length.
      bench_ffmpeg -stream_loop 9 -i "$(bench_media h264_1080p30_aac)" -c copy "$out" ;;
    mpeg4_480p25_pcm)
      bench_ffmpeg -f lavfi -i "testsrc2=size=640x480:rate=25:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -vf "$bench_grain" -c:v mpeg4 -q:v 4 -c:a pcm_s16le \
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
      # As a phone films at 60 fps; tuned for grain, which the encoder would
      # otherwise smooth away at this rate.
      bench_ffmpeg -f lavfi -i "testsrc2=size=1280x720:rate=60:duration=$bench_long" \
        -f lavfi -i "$(bench_sound "$bench_long")" -vf "$bench_grain" -c:v libx264 -preset veryfast -crf 26 \
        -tune grain -pix_fmt yuv420p -c:a aac -ac 2 "$out" ;;
    mjpeg_720p30_pcm)
      # A camera's Motion-JPEG clip: 1280 x 720, 30 fps, 4:2:2, with PCM
      # sound; soft moving colour under a moving pattern, with film-like
      # grain that changes every frame.
      bench_ffmpeg -f lavfi -i "$(bench_sound "$bench_long")" -filter_complex \
        "gradients=size=1280x720:rate=30:duration=$bench_long:speed=0.015:c0=0x8a4a22:c1=0x1f4f7a:c2=0xd8b878:c3=0x3a6a30:nb_colors=4,format=yuv444p[a];testsrc2=size=1280x720:rate=30:duration=$bench_long,gblur=sigma=1.2,format=yuv444p[b];[a][b]blend=all_mode=normal:all_opacity=0.4,noise=c0s=12:c1s=5:c2s=5:allf=t,format=yuvj422p[v]" \
        -map "[v]" -map 0:a -c:v mjpeg -q:v 3 -c:a pcm_s16le -ar 44100 -ac 2 "$out" ;;
    mjpeg_1080p30_pcm)
      # The same camera's clip at 1920 x 1080.
      bench_ffmpeg -f lavfi -i "$(bench_sound "$bench_long")" -filter_complex \
        "gradients=size=1920x1080:rate=30:duration=$bench_long:speed=0.015:c0=0x8a4a22:c1=0x1f4f7a:c2=0xd8b878:c3=0x3a6a30:nb_colors=4,format=yuv444p[a];testsrc2=size=1920x1080:rate=30:duration=$bench_long,gblur=sigma=1.2,format=yuv444p[b];[a][b]blend=all_mode=normal:all_opacity=0.4,noise=c0s=12:c1s=5:c2s=5:allf=t,format=yuvj422p[v]" \
        -map "[v]" -map 0:a -c:v mjpeg -q:v 3 -c:a pcm_s16le -ar 44100 -ac 2 "$out" ;;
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
    small_1080i)
      # Interlaced 1080i H.264, field rate 50, top field first.
      bench_ffmpeg -f lavfi -i testsrc2=size=1920x1080:rate=50:duration=1 \
        -f lavfi -i "$(bench_sound 1)" -vf interlace=scan=tff -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p -flags +ildct+ilme -x264-params tff=1 -c:a aac -ac 2 "$out" ;;
    small_hevc_fields)
      # HEVC coded as fields, each a picture of half the rows.
      bench_ffmpeg -f lavfi -i testsrc2=size=640x360:rate=50:duration=1 \
        -vf interlace=scan=tff,separatefields -c:v libx265 \
        -x265-params log-level=error:interlace=tff -pix_fmt yuv420p "$out" ;;
    small_pq)
      # 10-bit HEVC, PQ in BT.2020, with the light its content reaches.
      bench_ffmpeg -f lavfi -i testsrc2=size=640x360:rate=30:duration=1 \
        -vf "zscale=tin=bt709:pin=bt709:min=bt709:t=smpte2084:p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le" \
        -c:v libx265 -x265-params log-level=error:max-cll=4000,400 -colorspace bt2020nc \
        -color_primaries bt2020 -color_trc smpte2084 "$out" ;;
    small_hlg)
      # 10-bit HEVC, HLG in BT.2020, stating a peak that HLG does not take.
      bench_ffmpeg -f lavfi -i testsrc2=size=640x360:rate=30:duration=1 \
        -vf "zscale=tin=bt709:pin=bt709:min=bt709:t=arib-std-b67:p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le" \
        -c:v libx265 -x265-params log-level=error:max-cll=4000,400 -colorspace bt2020nc \
        -color_primaries bt2020 -color_trc arib-std-b67 "$out" ;;
    small_nv12)
      bench_ffmpeg -f lavfi -i testsrc2=size=320x180:rate=25:duration=1 -c:v rawvideo \
        -pix_fmt nv12 "$out" ;;
    small_p010)
      bench_ffmpeg -f lavfi -i testsrc2=size=320x180:rate=25:duration=1 -c:v rawvideo \
        -pix_fmt p010le "$out" ;;
    small_12bit)
      bench_ffmpeg -f lavfi -i testsrc2=size=400x300:rate=25:duration=1 -c:v ffv1 \
        -pix_fmt yuv420p12le "$out" ;;
    small_anamorphic)
      # A 16:9 DVD's pictures: 720 x 576 of pixels 64:45.
      bench_ffmpeg -f lavfi -i testsrc2=size=720x576:rate=25:duration=1 -vf setsar=64/45 \
        -c:v mpeg2video -pix_fmt yuv420p "$out" ;;
    small_vga_rot180)
      bench_ffmpeg -i "$(bench_media small_vga)" -c copy -metadata:s:v rotate=180 "$out" ;;
    small_vga_rot270)
      bench_ffmpeg -i "$(bench_media small_vga)" -c copy -metadata:s:v rotate=270 "$out" ;;
    small_mjpeg422)
      # A camera's Motion-JPEG, 4:2:2 at 1280 x 720, decoded at a reduced size.
      bench_ffmpeg -f lavfi -i testsrc2=size=1280x720:rate=30:duration=1 \
        -f lavfi -i "$(bench_sound 1)" -vf "$bench_grain" -c:v mjpeg -q:v 3 -pix_fmt yuvj422p \
        -c:a pcm_s16le -ar 22050 -ac 1 "$out" ;;
    small_bframes)
      # MPEG-4 with B-frames in AVI: decode stamps alone.
      bench_ffmpeg -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 \
        -f lavfi -i "$(bench_sound 2)" -c:v mpeg4 -bf 2 -q:v 4 -c:a pcm_s16le -ar 22050 \
        -ac 1 "$out" ;;
    small_sound_only)
      bench_ffmpeg -f lavfi -i "$(bench_sound 1)" -c:a aac "$out" ;;
    small_not_media)
      printf 'Not a video at all, just some words.\n' >"$out" ;;
    *)
      echo "unknown clip $name" >&2
      return 1 ;;
  esac
}

bench_media() {
  case $1 in
    small_odd | small_rgb24 | small_pal8 | small_hevc_fields) ext=mkv ;;
    mpeg4_* | mjpeg_* | small_qvga30 | small_mjpeg422 | small_bframes) ext=avi ;;
    *_1080i25_* | small_1080i) ext=ts ;;
    small_nv12 | small_p010) ext=nut ;;
    small_12bit) ext=mkv ;;
    small_anamorphic) ext=mpg ;;
    small_sound_only) ext=m4a ;;
    small_not_media) ext=txt ;;
    *) ext=mp4 ;;
  esac
  # The clips with grain are named so, apart from those made before they had it.
  case $1 in
    h264_1080p30_aac | h264_1080p30_aac_x10 | mpeg4_480p25_pcm | h264_720p60_aac) grain=-grain ;;
    *) grain= ;;
  esac
  case $1 in
    small_* | *_short) path=$bench_cache/$1.$ext ;;
    *) path=$bench_cache/$1$bench_suffix$grain.$ext ;;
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
