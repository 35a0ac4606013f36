#!/usr/bin/env bash
# `make test` on a fresh clone: clones the committed tree (HEAD) into a new
# temporary folder with nothing beside it (no ../shared, so no corpus of
# sample files, and no GEDCOM reader installed) and runs `make test` there
# with PELORIN_SAMPLES_DIR and PELORIN_GEDCOM_READER_DIR unset, and with
# PELORIN_INSTALL_READER=0 so that make test does not install the reader
# either (the reader's tests say so in their skip message). It passes
# when every test there passes or is skipped, and the tests that need the
# corpus are among those ctest reports as skipped. `.ci/run` runs it.
#
#   bash tests/fresh_clone_check.sh          # JOBS=N sets the parallelism
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! git -C "$root" rev-parse --verify -q HEAD >/dev/null; then
  echo "fresh clone check: $root is no git work tree, nothing to clone"
  exit 1
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-fresh-clone.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
git clone -q "$root" "$tmp/clone"
git -C "$tmp/clone" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"
log="$tmp/make-test.log"
echo "fresh clone check: make test in $tmp/clone"
if ! (cd "$tmp/clone" && env -u PELORIN_SAMPLES_DIR -u PELORIN_GEDCOM_READER_DIR -u PELORIN_BUILD_GEDCOM_READER \
        make test ${JOBS:+JOBS=$JOBS} PELORIN_WERROR=ON PELORIN_INSTALL_READER=0) >"$log" 2>&1 </dev/null; then
  tail -n 60 "$log"
  echo "fresh clone check: make test fails on a fresh clone"
  exit 1
fi
for t in RoundTrip.EverySampleFileSavesBackItsTrimmedLines SavedFiles.EverySampleFileReadsTheSameInAnotherReader \
         e2e_sample_files_round_trip; do
  if ! grep -qE "[0-9]+ - $t \(Skipped\)" "$log"; then
    tail -n 40 "$log"
    echo "fresh clone check: $t is not reported as skipped without the corpus"
    exit 1
  fi
done
grep -E "tests passed|\(Skipped\)" "$log"
echo "fresh clone check: passed"
