#!/bin/sh
# check-thread-safety.sh BUILD_DIR [JOBS]
# Compiles every translation unit of the tree (src/, tests/, the fuzz
# targets) with clang's thread-safety analysis as errors, syntax only: no
# object file is made, only the tests' precompiled header, so the whole
# tree takes about as long as its parsing. BUILD_DIR is configured for clang
# for this alone. Prints each file's diagnostics; exits 1 when there is one.
# Then checks that planted faults fail the check (below).
#
# check-thread-safety.sh --planted-only BUILD_DIR
# The planted faults alone, with the compile commands of BUILD_DIR, a build
# configured for clang with TALLOWICK_THREAD_SAFETY=ON: such a build
# analyses every unit as it compiles it (as `make test` has its clang
# builds do), so only the check of the check is left.
set -eu
cd "$(dirname "$0")/.."
planted_only=0
if [ "$1" = --planted-only ]; then
  planted_only=1
  shift
fi
build=$1
jobs=${2:-$(nproc)}

if [ "$planted_only" = 1 ]; then
  [ -f "$build/compile_commands.json" ] || {
    echo "$build is not configured" >&2
    exit 1
  }
  cmake -DBUILD_DIR="$build" -P cmake/TallowickThreadSafetyCommands.cmake
else
  mkdir -p "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DTALLOWICK_FUZZ=ON > "$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
  }
  cmake -DBUILD_DIR="$build" -P cmake/TallowickThreadSafetyCommands.cmake
  sh -e "$build/precompiled-header-commands" || {
    echo "The precompiled header could not be made (above)." >&2
    exit 1
  }
  count=$(wc -l < "$build/thread-safety-commands")
  echo "Checking the locking of $count translation units with clang -Wthread-safety -Werror"
  tr '\n' '\0' < "$build/thread-safety-commands" | xargs -0 -P "$jobs" -n 1 sh -c || {
    echo "The thread-safety analysis failed (above)." >&2
    exit 1
  }
fi

# Then that the check fails where it should: each case plants one fault in
# a copy of one source file and checks that file alone, with the tree's own
# command for it. The case passes when clang refuses the copy with the
# error expected.
# file|sed script of the plant|the error expected
plants='src/pipeline/audio_ring.cpp|/^bool AudioRing::PicturesEnded/,/^}/{/MutexLock hold/d}|reading variable '"'"'picturesEnded_'"'"' requires holding mutex '"'"'lock_'"'"'
src/movie/encoding_queue.cpp|/^bool EncodingQueue::Threaded/,/^}/{/MutexLock hold/d}|reading variable '"'"'liveThreads_'"'"' requires holding mutex '"'"'lock_'"'"'
src/driver/outputs/run_outputs.cpp|/^void RunOutputs::SetModificationTime/,/^}/{/MutexLock hold/d}|writing variable '"'"'modificationTime_'"'"' requires holding mutex '"'"'lock_'"'"'
src/intake/graph/base_renderer.cpp|/^HRESULT BaseRenderer::EndOfStream/,/^}/{/MutexLock hold/d}|calling function '"'"'SignalCompletion'"'"' requires holding mutex '"'"'stateLock_'"'"'
src/driver/batch_record.cpp|/^void BatchRecord::Finish/,/^}/s/MutexLock hold(lock_);/lock_.Lock();/|mutex '"'"'lock_'"'"' is still held at the end of function'
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "$plants" | while IFS='|' read -r file plant expected; do
  copy=$scratch/$(basename "$file")
  sed "$plant" "$file" > "$copy"
  if cmp -s "$file" "$copy"; then
    echo "Planted fault: the plant changes nothing in $file" >&2
    exit 1
  fi
  # The file's own command, or, where the build compiles it in a unity
  # source with other files of its library, that source's command.
  unit=$PWD/$file
  command=$(grep -F " $unit " "$build/thread-safety-commands" || true)
  if [ -z "$command" ]; then
    unit=$(grep -rlxF "#include \"$PWD/$file\"" "$(cd "$build" && pwd)" --include='unity_*.cxx' |
      head -n 1)
    [ -z "$unit" ] || command=$(grep -F " $unit " "$build/thread-safety-commands" || true)
  fi
  if [ -z "$command" ]; then
    echo "Planted fault: no command compiles $file" >&2
    exit 1
  fi
  # The copy in place of the file, its quoted includes still found beside
  # the file.
  if sh -c "$(echo "$command" | sed "s| $unit | -iquote $PWD/$(dirname "$file") $copy |")" \
      > "$scratch/out" 2>&1; then
    echo "Planted fault in $file: the check passed it" >&2
    exit 1
  fi
  if ! grep -qF "$expected" "$scratch/out"; then
    echo "Planted fault in $file: not the error \"$expected\":" >&2
    cat "$scratch/out" >&2
    exit 1
  fi
done || exit 1
echo "Each of $(echo "$plants" | wc -l) planted faults fails the check"
