#!/usr/bin/env bash
# The floors only look down: every #include "dir/..." of the program's
# folders must name a folder on the same floor or below. The ground floor's
# store/ and ui/ know nothing of each other. Usage: floors.sh SOURCE_ROOT
# Prints every include that reaches up and exits 1 when there is one.
set -u
root="${1:?source root}"
declare -A floor=(
  [text]=0
  [store]=1 [ui]=1
  [gedcom_io]=2 [page]=2 [templates]=2 [help]=2
  [navigation]=3 [check]=3 [report]=3
  [editor]=4
  [app]=5
)
bad=0
for dir in "${!floor[@]}"; do
  [ -d "$root/$dir" ] || continue
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      number="${line%%:*}"
      target="$(sed -E 's/^[^"]*"([^/"]+)\/.*$/\1/' <<<"${line#*:}")"
      [ -n "${floor[$target]+set}" ] || continue  # not a folder of the program (generated headers)
      if (( floor[$target] > floor[$dir] )) ||
         { [ "$dir" = store ] && [ "$target" = ui ]; } || { [ "$dir" = ui ] && [ "$target" = store ]; }; then
        echo "${file#$root/}:$number: includes $target/ (floor ${floor[$target]}) from $dir/ (floor ${floor[$dir]})"
        bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "$file")
  done < <(find "$root/$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
exit $bad
