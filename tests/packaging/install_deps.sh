# tools/install-deps against stand-ins for dpkg-query, apt-get, sudo and id
# on a PATH of their own, so nothing is really installed: what is missing is
# named in one line and installed (as root directly, else through sudo, never
# asking), nothing happens and nothing is printed when all is there, a system
# without apt gets the list and a clear stop, a failing apt-get fails.
# Then the GEDCOM reader's install as make test runs it: without npm it
# succeeds, says why in one line and leaves the reason for the skipped tests.
# Run as: bash install_deps.sh <source-dir>
set -euo pipefail
src=$(readlink -f "$1")
script=$src/tools/install-deps
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-deps.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin="$scratch/bin" log="$scratch/calls"
mkdir -p "$bin"
for tool in env mktemp rm tail sed grep mkdir dirname cp cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
# dpkg-query -W -f=FORMAT PACKAGE...: the packages named in $scratch/installed.
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
shift 2
for p in "$@"; do
  if grep -qxF "$p" "$FAKE_ROOT/installed"; then echo "$p install ok installed"; else echo "$p unknown ok not-installed"; fi
done
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >>"$FAKE_ROOT/calls"
[ -z "${FAKE_APT_FAILS:-}" ] || { echo "E: Unable to locate package $FAKE_APT_FAILS"; exit 100; }
STUB
cat >"$bin/sudo" <<'STUB'
#!/bin/bash
echo "sudo" >>"$FAKE_ROOT/calls"
exec "$@"
STUB
printf '#!/bin/bash\necho "${FAKE_UID:-0}"\n' >"$bin/id"
printf '#!/bin/bash\n' >"$bin/node"
printf '#!/bin/bash\n' >"$bin/npm"
chmod +x "$bin"/*

every_package() { "$script" --list all | grep -vxE 'nodejs|npm'; }

# run EXPECTED_RC ARGS...: runs the script on the stand-ins, output in $out/$err.
run() {
  local want=$1; shift
  : >"$log"
  local rc=0
  FAKE_ROOT=$scratch PATH="$bin" /bin/bash "$script" "$@" >"$scratch/out" 2>"$scratch/err" || rc=$?
  out=$(<"$scratch/out") err=$(<"$scratch/err") calls=$(<"$log")
  [ "$rc" = "$want" ] || fail "install-deps $* exited $rc, not $want: $out $err"
}

# Everything there: silent, no apt-get.
every_package >"$scratch/installed"
run 0
[ -z "$out$err$calls" ] || fail "with everything installed it printed or ran something: $out $err $calls"

# libutf8proc-dev and npm missing, as root: one line, update then install of exactly those.
every_package | grep -vx libutf8proc-dev >"$scratch/installed"
rm "$bin/npm"
run 0
[ "$out" = "installing: libutf8proc-dev npm" ] || fail "the line naming the packages: '$out'"
[ -z "$err" ] || fail "stderr: $err"
expected="apt-get DEBIAN_FRONTEND=noninteractive update -q
apt-get DEBIAN_FRONTEND=noninteractive install -y -q --no-install-recommends libutf8proc-dev npm"
[ "$calls" = "$expected" ] || fail "apt-get calls:"$'\n'"$calls"$'\n'"expected:"$'\n'"$expected"

# Not root: the same through sudo.
FAKE_UID=1000 run 0
[ "$(grep -c '^sudo$' <<<"$calls")" = 2 ] || fail "not root, apt-get ran without sudo: $calls"

# A group asks only for its rows: the build does not need npm.
run 0 build
[ "$out" = "installing: libutf8proc-dev" ] || fail "install-deps build: '$out'"
run 0 --missing
[ "$out" = $'libutf8proc-dev\nnpm' ] && [ -z "$calls" ] || fail "--missing: '$out', calls: $calls"

# apt-get fails: the script fails and shows why.
FAKE_APT_FAILS=libutf8proc-dev run 1
[[ $err == *"Unable to locate package libutf8proc-dev"* && $err == *"could not install libutf8proc-dev npm"* ]] ||
  fail "a failing apt-get: $err"

# No apt at all: the list to install and a stop, nothing run.
mv "$bin/apt-get" "$bin/apt-get.off"
run 1
[[ $err == *"no apt-get"* && $err == *"libutf8proc-dev npm"* ]] || fail "without apt: $err"
[ -z "$calls" ] || fail "without apt it ran: $calls"
# ... unless told the packages come from elsewhere.
PELORIN_DEPS=skip run 0
[ -z "$out$err" ] || fail "PELORIN_DEPS=skip printed: $out $err"

# The reader without npm (node is a stand-in that knows no package).
reader=$src/tests/support/install_gedcom_reader.sh
out=$(PATH="$bin" /bin/bash "$reader" --if-possible "$scratch/reader") || fail "the reader's install without npm fails"
[ "$out" = "the GEDCOM reader is not installed (npm is not installed (Debian package npm)); the tests that need it are skipped" ] ||
  fail "the reader's install without npm says: $out"
[ "$(<"$scratch/reader/not-installed.txt")" = "npm is not installed (Debian package npm)" ] || fail "no reason left for the tests"
PATH="$bin" /bin/bash "$reader" "$scratch/reader" 2>/dev/null && fail "make gedcom-reader without npm succeeds"
out=$(PATH="$bin" /bin/bash "$reader" --skip "told not to" "$scratch/reader")
[ -z "$out" ] && [ "$(<"$scratch/reader/not-installed.txt")" = "told not to" ] || fail "--skip: '$out'"
echo "PASS (install_deps)"
