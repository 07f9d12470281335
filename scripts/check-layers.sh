#!/bin/sh
# check-layers.sh: every #include "folder/..." in src/ names the file's own
# folder or one that src/layers.txt lets it use; no include climbs out of
# its folder with "..". A row of the table may name a sub-folder
# (intake/graph): a file's folder, and an include's, is the longest folder
# of the table that its path lies in. Every file of src/ lies in a folder of
# the table, and a row uses only folders of rows above it, so that no two
# folders use each other. Prints each line that breaks the rule; exits 1
# when there is one.
set -eu
cd "$(dirname "$0")/.."
table=src/layers.txt
# file|line|included path, one a line; a file with no include as file||.
{
  find src -name '*.h' -o -name '*.cpp' | sed 's/$/||/'
  grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src |
    sed -n 's/^\([^:]*\):\([0-9]*\):.*include[[:space:]]*"\([^"]*\)".*/\1|\2|\3/p' || true
} | awk -F'|' -v table="$table" '
  # The longest folder of the table that `dir` (a path under src/) lies in,
  # or "".
  function folder_of(dir,    i, best) {
    best = ""
    for (i = 1; i <= rows; i++) {
      if ((dir == name[i] || index(dir, name[i] "/") == 1) && length(name[i]) > length(best))
        best = name[i]
    }
    return best
  }
  BEGIN {
    status = 0
    rows = 0
    while ((getline line < table) > 0) {
      if (line !~ /^[a-z\/]+:/) continue
      folder = line
      sub(/:.*/, "", folder)
      uses = line
      sub(/^[^:]*:/, "", uses)
      count = split(uses, used, " ")
      for (k = 1; k <= count; k++) {
        if (!(used[k] in row)) {
          printf "%s: %s uses %s, which is no row above it\n", table, folder, used[k]
          status = 1
        }
      }
      row[folder] = ++rows
      name[rows] = folder
      allowed[folder] = " " folder " " uses " "
    }
  }
  {
    file = $1
    dir = file
    sub(/^src\//, "", dir)
    sub(/\/[^\/]*$/, "", dir)
    folder = folder_of(dir)
    if ($2 == "") {
      if (folder == "") {
        printf "%s: lies in no folder of %s\n", file, table
        status = 1
      }
      next
    }
    place = file ":" $2
    path = $3
    if (path ~ /^\.\.\// || path ~ /\/\.\.\//) {
      printf "%s: #include \"%s\" climbs out of its folder\n", place, path
      status = 1
      next
    }
    if (path !~ /\//) next  # a file of the same folder
    target = path
    sub(/\/[^\/]*$/, "", target)
    target = folder_of(target)
    if (target == "" || folder == "") next  # not a folder of src/
    if (index(allowed[folder], " " target " ") == 0) {
      printf "%s: %s may not include %s/ (#include \"%s\"; see %s)\n", place, folder, target,
        path, table
      status = 1
    }
  }
  END { exit status }
'
