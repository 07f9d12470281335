#!/bin/sh
# demo.sh CONVERTER
# Makes a short sample clip in demo/ with the ffmpeg tool, converts it with
# CONVERTER, showing the command line as it runs it, and lists what was
# written beside the clip, then where the converter is and how to install
# it.
set -u
converter=$1
mkdir -p demo
rm -f demo/sample.MOV demo/sample.JPG
echo "Making a 5-second sample clip, demo/sample.mp4"
ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc2=size=640x360:rate=25:duration=5 \
  -f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest demo/sample.mp4 || exit 1
echo
echo "\$ $converter demo/sample.mp4"
"$converter" demo/sample.mp4
status=$?
echo "(exit status $status)"
echo
ls -l demo/sample.*
echo
echo "The converter is $(realpath "$converter"); convert your own videos with it, such as"
echo "  $converter clip.mp4 /k"
echo "or install it for every user (with its manual page and a desktop entry that file"
echo "managers offer for videos) by: make install   (or: sudo make install)"
exit $status
