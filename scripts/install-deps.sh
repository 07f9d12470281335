#!/bin/sh
# Installs the Debian packages that the build, the tests and the demo need,
# asking apt-get only for the ones that are missing.
set -eu

packages="g++ cmake make pkg-config libjpeg62-turbo libjpeg62-turbo-dev \
libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev \
libgtest-dev ffmpeg"
if [ "${WITH_BENCH:-0}" = 1 ]; then
  packages="$packages libbenchmark-dev time"
fi

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
else
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $missing
