#!/bin/sh
# Makes a short sample clip with the ffmpeg tool, converts it and lists what
# was written.
set -u
converter=$(realpath "$1")
mkdir -p demo
cd demo
rm -f sample.MOV sample.JPG
ffmpeg -v error -y \
  -f lavfi -i testsrc2=size=640x360:rate=25:duration=5 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest sample.mp4 || exit 1
echo "\$ tallowick demo/sample.mp4"
"$converter" sample.mp4
status=$?
echo "(exit status $status)"
ls -l sample.*
exit $status
