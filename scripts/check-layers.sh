#!/bin/sh
# check-layers.sh: every #include "folder/..." in src/ names the file's own
# folder or one that src/layers.txt lets it use; no include climbs out of
# its folder with "..". Prints each line that breaks the rule; exits 1 when
# there is one.
set -eu
cd "$(dirname "$0")/.."
table=src/layers.txt
folders=$(sed -n 's/^\([a-z]*\):.*/\1/p' "$table" | tr '\n' ' ')
status=0
for folder in $folders; do
  allowed="$folder $(sed -n "s/^$folder:\(.*\)/\1/p" "$table")"
  # file:line:#include "first/...": the first part of each quoted include.
  for hit in $(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
      "src/$folder" | sed -n 's/^\([^:]*:[0-9]*\):.*include[[:space:]]*"\([^"]*\)".*/\1:\2/p'); do
    place=${hit%:*}
    path=${hit##*:}
    case $path in
      ../* | */../*)
        echo "$place: #include \"$path\" climbs out of its folder"
        status=1
        continue
        ;;
      */*) first=${path%%/*} ;;
      *) continue ;;  # a file of the same folder
    esac
    case " $folders " in
      *" $first "*) ;;
      *) continue ;;  # not a folder of src/
    esac
    case " $allowed " in
      *" $first "*) ;;
      *)
        echo "$place: $folder may not include $first/ (#include \"$path\"; see $table)"
        status=1
        ;;
    esac
  done
done
exit $status
