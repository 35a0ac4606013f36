# The manual page as the build writes it renders without a single warning:
# groff with all warnings on (-ww), or mandoc's lint when groff is not there;
# its title line carries the program's version.
# Run as: bash man_page_lint.sh <build-dir>/pelorin.1 <version>
set -euo pipefail
page="$1"
[ -r "$page" ] || { echo "FAIL: no manual page at $page"; exit 1; }
title=$(grep '^\.TH ' "$page")
[[ $title == *" \"pelorin $2\" "* ]] || { echo "FAIL: the title line of $page does not name pelorin $2: $title"; exit 1; }
if command -v groff >/dev/null; then
  out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1) || { echo "FAIL: groff: $out"; exit 1; }
  tool=groff
elif command -v mandoc >/dev/null; then
  out=$(mandoc -T lint -W warning "$page" 2>&1) || { echo "FAIL: mandoc: $out"; exit 1; }
  tool=mandoc
else
  echo "FAIL: neither groff nor mandoc is installed (Debian package groff-base)"
  exit 1
fi
[ -z "$out" ] || { echo "FAIL: $tool warns about $page:"; echo "$out"; exit 1; }
echo "PASS (man_page_lint with $tool)"
