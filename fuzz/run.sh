#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz (FUZZ_BUILD names another
# build directory) and runs them one after the other, each for FUZZ_SECONDS
# (default 30) seconds with a corpus directory of its own there:
#   import: arbitrary bytes imported and saved back, seeded with the sample
#           GEDCOM files;
#   editor: a generated document edited with arbitrary keys.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-30}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" -DPELORIN_FUZZ=ON >/dev/null
cmake --build "$build" --target pelorin_fuzz_import pelorin_fuzz_editor

corpus_import="$build/corpus-import"
mkdir -p "$corpus_import"
for f in "${PELORIN_SAMPLES_DIR:-$root/../shared/gedcom-samples}"/*.ged; do
  [ -e "$f" ] || continue
  # Small seeds keep the runs fast; the fuzzer grows them itself.
  head -c 4096 "$f" > "$corpus_import/$(basename "$f")"
done

# Editor seeds: six bytes that shape the document (header lines, a 25-line
# and a 120-line individual, a family, a long note, the 80-character marked
# line), then keys: Down ('n') and PgDn (0x83) through the file, Up ('h') and
# PgUp (0x7f) back, typing on the way ('1', 'x').
corpus_editor="$build/corpus-editor"
mkdir -p "$corpus_editor"
printf '\x03\x18\x77\x05\x50\x01nnnnnnnnnnnnnnnnnnnnnnn\x83\x83\x83\x83\x83\x83\x83' > "$corpus_editor/seed-pages"
printf '\x07\x18\x77\x0b\x78\x07\x11XXXnnnn\x83hhhh\x7f\x7f\x83\x83\x83nnnnnnnnnnnnnnnnnnnX\x58n' > "$corpus_editor/seed-typing"

# The files of each input go to a directory in memory where there is one:
# every input is imported and saved, and disk writes only slow the fuzzer.
work="$(mktemp -d /dev/shm/pelorin-fuzz-XXXXXX 2>/dev/null || mktemp -d /tmp/pelorin-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT

cd "$build"
export PELORIN_FUZZ_DIR="$work" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Runs one target and keeps the rate libFuzzer gives in its final figures.
rates=()
run() {
  local name="$1" log="$build/fuzz-$1.log"
  shift
  "./fuzz/pelorin_fuzz_$name" -print_final_stats=1 "$@" 2>&1 | tee "$log"
  local status="${PIPESTATUS[0]}"
  local per_second units
  per_second="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  units="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rates+=("$(printf '%-7s %6s inputs a second (%s inputs in %s s)' "$name:" "${per_second:-?}" "${units:-?}" "$seconds")")
  return "$status"
}
status=0
run import -max_total_time="$seconds" -max_len=8192 -timeout=10 "$corpus_import" || status=$?
run editor -max_total_time="$seconds" -max_len=4096 -timeout=10 "$corpus_editor" || status=$?
echo
echo "Inputs per second (ASan + UBSan build):"
printf '  %s\n' "${rates[@]}"
exit "$status"
