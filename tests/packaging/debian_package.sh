# make deb's package, made here by CPack from this build directory into a
# scratch folder: named pelorin_<version>_<arch>.deb, dependencies computed
# from the shared libraries, the files in place (program, compressed manual
# page, bash completion, copyright naming the data licences, changelog of
# this version), lintian reports no error. Then it is installed into a scratch
# root (dpkg --root as root, else dpkg -x), the program runs --version, man
# finds and shows the page, and it is removed again without a trace.
# Run as: bash debian_package.sh <source-dir> <build-dir> <version>
set -euo pipefail
src=$(readlink -f "$1")
build=$(readlink -f "$2")
version=$3
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian man fakeroot; do
  command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool is not installed (tools/install-deps installs what make deb needs)"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/pelorin_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$scratch/out")"

# The dependencies are those of the libraries the program links, not a typed list.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libutf8proc2; do
  [[ $depends == *"$lib "* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version: $(dpkg-deb -f "$deb" Version)"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./usr/bin/pelorin ./usr/share/man/man1/pelorin.1.gz \
  ./usr/share/bash-completion/completions/pelorin ./usr/share/doc/pelorin/copyright \
  ./usr/share/doc/pelorin/changelog.gz | sort)
[ "$files" = "$expected" ] || fail "the package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"

lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian reports errors"; }

root="$scratch/root"
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  # The scratch root has none of the libraries' packages: they are the host's.
  dpkg --root="$root" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
else
  dpkg -x "$deb" "$root"
fi

[ "$("$root/usr/bin/pelorin" --version)" = "pelorin $version" ] || fail "the installed program does not run --version"
page=$(MANPATH="$root/usr/share/man" man -w pelorin) || fail "man does not find the page"
[ "$page" = "$root/usr/share/man/man1/pelorin.1.gz" ] || fail "man finds $page"
MANPATH="$root/usr/share/man" MANPAGER=cat MANWIDTH=80 man pelorin 2>/dev/null | grep -q "pelorin - full-screen editor for GEDCOM" ||
  fail "man does not show the page"
doc="$root/usr/share/doc/pelorin"
gzip -dc "$doc/changelog.gz" >"$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] || fail "the changelog's version"
grep -q "^License: all-rights-reserved" "$doc/copyright" || fail "the copyright file names no licence of the program"
if [ -d "$src/grammar" ]; then
  grep -qx "Files: grammar/\*" "$doc/copyright" && grep -q "^License: Apache-2.0" "$doc/copyright" ||
    fail "the copyright file does not name the grammar tables' licence"
fi
cmp -s "$src/packaging/pelorin.bash-completion" "$root/usr/share/bash-completion/completions/pelorin" ||
  fail "the packaged completion differs"

if [ "$(id -u)" = 0 ]; then
  dpkg --root="$root" -P pelorin >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -P"; }
  left=$(cd "$root" && find . -mindepth 1 -not -path './var*')
  [ -z "$left" ] || fail "left after removing the package: $left"
else
  rm -rf "$root"
fi
echo "PASS (debian_package)"
