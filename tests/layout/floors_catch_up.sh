#!/usr/bin/env bash
# floors.sh itself: on a small tree it must pass the includes that look down
# or sideways on one floor and name every one that reaches up (or crosses
# between store/ and ui/). Usage: floors_catch_up.sh FLOORS_SCRIPT
set -u
script="${1:?floors.sh}"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{text,store,ui,page,navigation,report,editor,app}
printf '#include "text/codec.h"\n#include <vector>\n' > "$tree/store/a.cpp"
printf '#include "store/a.h"\n#include "ui/b.h"\n' > "$tree/page/p.h"
printf '#include "navigation/n.h"\n' > "$tree/report/r.cpp"   # the same floor
printf '#include "pelorin_version.h"\n' > "$tree/app/v.cpp"    # generated, not a folder
bash "$script" "$tree" || { echo "a tree that looks down was refused"; exit 1; }
printf '  #  include "editor/e.h"\n' > "$tree/page/up.cpp"
printf '#include "ui/screen.h"\n' > "$tree/store/side.h"
printf '#include "app/program.h"\n' > "$tree/editor/e.h"
out="$(bash "$script" "$tree")" && { echo "an include reaching up passed"; exit 1; }
for want in "page/up.cpp:1: includes editor/" "store/side.h:1: includes ui/" "editor/e.h:1: includes app/"; do
  grep -qF "$want" <<<"$out" || { echo "not named: $want"; echo "$out"; exit 1; }
done
[ "$(wc -l <<<"$out")" -eq 3 ] || { echo "more than the three named:"; echo "$out"; exit 1; }
echo ok
