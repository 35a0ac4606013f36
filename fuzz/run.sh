#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs the import
# round-trip fuzzer for FUZZ_SECONDS (default 60) seconds, seeded with the
# sample GEDCOM files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" -DPELORIN_FUZZ=ON >/dev/null
cmake --build "$build" --target pelorin_fuzz_import

corpus="$build/corpus-import"
mkdir -p "$corpus"
for f in "$root"/../shared/gedcom-samples/*.ged; do
  [ -e "$f" ] || continue
  # Small seeds keep the runs fast; the fuzzer grows them itself.
  head -c 4096 "$f" > "$corpus/$(basename "$f")"
done

# The files of each input go to a directory in memory where there is one:
# every input is imported and saved, and disk writes only slow the fuzzer.
work="$(mktemp -d /dev/shm/pelorin-fuzz-XXXXXX 2>/dev/null || mktemp -d /tmp/pelorin-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT

cd "$build"
PELORIN_FUZZ_DIR="$work" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./fuzz/pelorin_fuzz_import -max_total_time="$seconds" -max_len=8192 -timeout=10 "$corpus"
