# The integrity checks in a real terminal and on the command line: the
# planted 20-problem file through `pelorin --check` (a file and a pipe),
# then loaded: the message after the load, Alt-C's list, ENTER to a
# problem's line, and an edit that makes a family link one-way named at once.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/tests/check/data/twenty_problems.ged" "$E2E_DIR/family.ged"

# The command line: compiler-style lines (FILE:LINE: error: or warning:), exit code 1; 2 for a missing file.
set +e
out=$(cd "$E2E_DIR" && "$E2E_PELORIN" --check family.ged); rc=$?
piped=$(cat "$E2E_DIR/family.ged" | "$E2E_PELORIN" --check -); prc=$?
"$E2E_PELORIN" --check "$E2E_DIR/none.ged" >/dev/null 2>&1; mrc=$?
set -e
[ "$rc" = 1 ] || e2e_fail "--check exit code $rc, expected 1"
[ "$(printf '%s\n' "$out" | wc -l)" = 20 ] || e2e_fail "--check printed $(printf '%s\n' "$out" | wc -l) lines"
printf '%s\n' "$out" | grep -qx 'family.ged:39: error: @F7@ names no record' || e2e_fail "no line for @F7@: $out"
[ "$prc" = 1 ] && [ "$piped" = "${out//family.ged/<stdin>}" ] || e2e_fail "the pipe gave $prc: $piped"
[ "$mrc" = 2 ] || e2e_fail "a missing file gave $mrc, expected 2"

# The editor: the count after the load, then the list.
e2e_start "$E2E_DIR" -- family.ged
e2e_wait_row 4 "0 HEAD"
e2e_wait_row 24 "The file has 20 problems; Alt-C lists them."
e2e_keys M-c
e2e_wait_for "Pointers to no record or the wrong kind: 5"
e2e_wait_for "@I3@            39  1 FAMC @F7@"
# The warnings come after the errors: at the end of the list.
e2e_keys End
e2e_wait_for "One-way family links (warnings): 2"
e2e_keys Home
# ENTER on the first problem: its structure, the cursor on its line.
e2e_keys Down Enter
e2e_wait_row 24 "@F7@ names no record"
e2e_expect_at 1 4 "0 @I3@ INDI"
e2e_wait_cursor 10
e2e_expect_at 1 10 "1 FAMC @F7@"
# The fix points at a family that does not name the child: said at once.
e2e_keys End BSpace BSpace
e2e_type "2@"
e2e_keys Enter
e2e_wait_row 24 "@F2@ has no CHIL @I3@ back"
e2e_end_edit_session
e2e_leave_program
cmp -s "$E2E_SRC/tests/check/data/twenty_problems.ged" "$E2E_DIR/family.ged" || e2e_fail "the GEDCOM file must not change before a save"
e2e_pass
