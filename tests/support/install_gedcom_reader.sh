#!/usr/bin/env bash
# Installs the independent GEDCOM reader (npm parse-gedcom, the version that
# tests/support/gedcom-reader/package.json names) into DIR/node_modules, for
# tests/support/gedcom_reader_compare. Does nothing when that version is
# there already. Needs node and npm and access to the npm registry.
#
#   bash tests/support/install_gedcom_reader.sh build/gedcom-reader
set -euo pipefail
dir=${1:?usage: install_gedcom_reader.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
want=$(node -p "require('$here/gedcom-reader/package.json').dependencies['parse-gedcom']")
have=$(node -p "try { require('$dir/node_modules/parse-gedcom/package.json').version } catch (e) { '' }" 2>/dev/null || true)
if [ "$have" = "$want" ]; then exit 0; fi
cp "$here/gedcom-reader/package.json" "$dir/package.json"
echo "installing parse-gedcom $want into $dir"
(cd "$dir" && npm install --no-audit --no-fund --no-package-lock --loglevel=error </dev/null)
have=$(node -p "require('$dir/node_modules/parse-gedcom/package.json').version")
[ "$have" = "$want" ] || { echo "parse-gedcom $want did not install (found $have)" >&2; exit 1; }
