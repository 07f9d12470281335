#!/bin/sh
# check-thread-safety.sh BUILD_DIR [JOBS]
# Compiles every translation unit of the tree (src/, tests/, the fuzz
# targets) with clang's thread-safety analysis as errors, syntax only: no
# object file is made, so the whole tree takes about as long as its
# parsing. BUILD_DIR is configured for clang for this alone. Prints each
# file's diagnostics; exits 1 when there is one.
set -eu
cd "$(dirname "$0")/.."
build=$1
jobs=${2:-$(nproc)}

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTALLOWICK_FUZZ=ON \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON > "$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
# One line per translation unit: its folder and its command, -fsyntax-only
# in place of the object file.
jq -r '.[] | "cd \(.directory | @sh) && \(.command | sub(" -o [^ ]+"; "")) -fsyntax-only -Wthread-safety -Werror"' \
  "$build/compile_commands.json" > "$build/thread-safety-commands"
count=$(wc -l < "$build/thread-safety-commands")
echo "Checking the locking of $count translation units with clang -Wthread-safety -Werror"
tr '\n' '\0' < "$build/thread-safety-commands" | xargs -0 -P "$jobs" -n 1 sh -c || {
  echo "The thread-safety analysis failed (above)." >&2
  exit 1
}
