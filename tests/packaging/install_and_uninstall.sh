# make install DESTDIR=... puts exactly the program, its manual page (as the
# build wrote it, compressed), its bash completion, copyright and changelog in
# place under PREFIX (the default /usr/local, and another one), the program
# runs from there, and make uninstall removes them again. Other tests run
# the program of this build directory meanwhile, so the installs here build
# nothing (NO_BUILD=1: ctest runs on a build that is done); that a plain
# make install builds the program first is read from make's dry run.
# Run as: bash install_and_uninstall.sh <source-dir> <build-dir> <version>
set -euo pipefail
src=$(readlink -f "$1")
build=$(readlink -f "$2")
version=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The Makefile on this build directory as it is: no reconfiguring, so the
# test leaves the build it runs in alone.
run_make() { make -s -C "$src" BUILD="$build" "$@" >"$scratch/make.log" 2>&1 || { cat "$scratch/make.log" >&2; fail "make $*"; }; }

check_prefix() {
  local prefix=$1; shift
  local dest="$scratch/dest-$(basename "$prefix")"
  run_make install NO_BUILD=1 DESTDIR="$dest" "$@"
  local got expected
  got=$(cd "$dest" && find . \( -type f -o -type l \) | sort)
  expected=$(printf '%s\n' ".$prefix/bin/pelorin" ".$prefix/share/man/man1/pelorin.1.gz" \
                            ".$prefix/share/bash-completion/completions/pelorin" \
                            ".$prefix/share/doc/pelorin/copyright" ".$prefix/share/doc/pelorin/changelog.gz" | sort)
  [ "$got" = "$expected" ] || fail "installed under $dest:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
  [ -x "$dest$prefix/bin/pelorin" ] || fail "the installed program is not executable"
  [ "$("$dest$prefix/bin/pelorin" --version)" = "pelorin $version" ] || fail "the installed program does not run"
  cmp -s "$build/pelorin.1" <(gzip -dc "$dest$prefix/share/man/man1/pelorin.1.gz") || fail "the installed manual page differs"
  cmp -s "$src/packaging/pelorin.bash-completion" "$dest$prefix/share/bash-completion/completions/pelorin" ||
    fail "the installed bash completion differs"

  run_make uninstall DESTDIR="$dest" "$@"
  got=$(cd "$dest" && find . \( -type f -o -type l \))
  [ -z "$got" ] || fail "left after make uninstall: $got"
  # A second uninstall finds nothing to remove and still succeeds.
  run_make uninstall DESTDIR="$dest" "$@"
}

# A plain make install builds the program first, in this build directory.
plan=$(make -n -C "$src" BUILD="$build" install 2>&1) || fail "make -n install: $plan"
grep -qxF "cmake --build $build --target pelorin pelorin_man_page" <<<"$plan" || fail "make install does not build first:"$'\n'"$plan"
grep -qF "cmake --build" <<<"$(make -n -C "$src" BUILD="$build" NO_BUILD=1 install 2>&1)" &&
  fail "make install NO_BUILD=1 would build"
[ -x "$build/pelorin" ] || fail "no program built in $build"

check_prefix /usr/local
check_prefix /opt/pelorin PREFIX=/opt/pelorin
echo "PASS (install_and_uninstall)"
