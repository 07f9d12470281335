#!/bin/sh
# install-deps.sh [--log FILE]
# Installs the Debian packages that the build, the tests, the demo and the
# package need, asking apt-get only for the ones that are missing. With
# --log, apt-get's output goes to FILE alone, shown only when it fails.
set -eu

log=""
if [ "${1:-}" = "--log" ]; then
  log=${2:?--log needs a file}
fi

packages="g++ cmake make pkg-config libjpeg62-turbo libjpeg62-turbo-dev \
libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev \
libgtest-dev ffmpeg mencoder ogmtools util-linux mandoc man-db dpkg-dev file desktop-file-utils clang \
libclang-rt-dev lld"
if [ "${WITH_BENCH:-0}" = 1 ]; then
  packages="$packages libbenchmark-dev time parallel"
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

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
else
  sudo="sudo"
fi
# The setting goes to apt-get itself: sudo would drop it from the
# environment.
apt="$sudo env DEBIAN_FRONTEND=noninteractive apt-get"
install="$apt update && $apt install -y --no-install-recommends$missing"

if [ -z "$log" ]; then
  echo "Installing:$missing"
  sh -c "$install"
  exit 0
fi
exec "$(dirname "$0")/logged.sh" "Installing:$missing" "$log" sh -c "$install"
