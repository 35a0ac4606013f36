#!/usr/bin/env bash
# Installs the independent GEDCOM reader (npm parse-gedcom, the version that
# tests/support/gedcom-reader/package.json names) into DIR/node_modules, for
# tests/support/gedcom_reader_compare. Does nothing when that version is
# there already. Needs node and npm and access to the npm registry.
#
#   bash tests/support/install_gedcom_reader.sh DIR
#       install it; fail when it cannot be installed (`make gedcom-reader`, CI)
#   bash tests/support/install_gedcom_reader.sh --if-possible DIR
#       the same, but when it cannot be installed say why in one line, write
#       the reason to DIR/not-installed.txt (the skipped tests show it) and
#       succeed (`make test`)
#   bash tests/support/install_gedcom_reader.sh --skip REASON DIR
#       install nothing; unless the reader is there, write REASON to
#       DIR/not-installed.txt
set -euo pipefail
mode=strict reason=
case ${1:-} in
  --if-possible) mode=lenient; shift ;;
  --skip) mode=skip; reason=${2:?usage: install_gedcom_reader.sh --skip REASON DIR}; shift 2 ;;
esac
dir=${1:?usage: install_gedcom_reader.sh [--if-possible | --skip REASON] DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
note="$dir/not-installed.txt"

# cannot REASON: the reader is not installed, for REASON.
cannot() {
  if [ "$mode" = strict ]; then echo "the GEDCOM reader cannot be installed: $1" >&2; exit 1; fi
  printf '%s\n' "$1" >"$note"
  [ "$mode" = lenient ] && echo "the GEDCOM reader is not installed ($1); the tests that need it are skipped"
  exit 0
}

want=$(sed -n 's/.*"parse-gedcom": *"\([^"]*\)".*/\1/p' "$here/gedcom-reader/package.json")
have=$(node -p "require('$dir/node_modules/parse-gedcom/package.json').version" 2>/dev/null || true)
if [ -n "$want" ] && [ "$have" = "$want" ]; then rm -f "$note"; exit 0; fi
[ "$mode" = skip ] && cannot "$reason"
command -v node >/dev/null || cannot "node is not installed (Debian package nodejs)"
command -v npm >/dev/null || cannot "npm is not installed (Debian package npm)"
cp "$here/gedcom-reader/package.json" "$dir/package.json"
echo "installing parse-gedcom $want into $dir"
log="$dir/npm-install.log"
if ! (cd "$dir" && npm install --no-audit --no-fund --no-package-lock --loglevel=error </dev/null) >"$log" 2>&1; then
  cat "$log" >&2
  cannot "npm install parse-gedcom@$want failed: $(grep -v '^ *$' "$log" | tail -n 1)"
fi
have=$(node -p "require('$dir/node_modules/parse-gedcom/package.json').version")
[ "$have" = "$want" ] || cannot "npm installed parse-gedcom $have, not $want"
rm -f "$note" "$log"
