# Two Pelorins on one file, in two terminals in the same folder. The second
# is turned away by name (the first one's process number) and writes
# nothing; the first keeps both its edits and its Save writes them. Once it
# has ended, the file is free again.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

e2e_start "$E2E_DIR"
FIRST=$E2E_SOCKET
e2e_load_demo_person
e2e_keys Down End
e2e_type " One"
e2e_keys Enter
e2e_wait_row 5 "1 NAME Thomas Edwin /Harwood/ One"
first_pid=$(e2e_pelorin_pid)
[ -n "$first_pid" ] || e2e_fail "no process for the first pelorin"
# The files as they stand, but the first program's own check result
# (harwood.CHK), which it writes again whenever its check behind the editor
# ends.
files_now() { (cd "$E2E_DIR" && ls -A | grep -v '^\.' | grep -v -x 'harwood.CHK' | sort | xargs md5sum); }
before=$(files_now)

e2e_start "$E2E_DIR"
e2e_load harwood.ged
e2e_wait_for "harwood.ged is being edited in another Pelorin (process $first_pid"
e2e_keys Space
e2e_wait_for "ESC to exit"
e2e_row_has 23 "[ Persons 0 ]" || e2e_fail "the second pelorin should have nothing loaded"
after=$(files_now)
[ "$before" = "$after" ] || e2e_fail "the second pelorin changed the files: $before / $after"
e2e_leave_program
SECOND=$E2E_SOCKET

E2E_SOCKET=$FIRST
e2e_keys End
e2e_type " Two"
e2e_keys Enter
e2e_wait_row 6 "2 GIVN Thomas Edwin Two"
e2e_end_edit_session
e2e_save_over harwood
grep -q "^1 NAME Thomas Edwin /Harwood/ One" "$E2E_DIR/harwood.ged" || e2e_fail "the first edit is not saved"
grep -q "^2 GIVN Thomas Edwin Two" "$E2E_DIR/harwood.ged" || e2e_fail "the second edit is not saved"
rm -f "$E2E_EXIT_FILE"
e2e_leave_program
ls "$E2E_DIR" | grep -q -v -x harwood.ged && e2e_fail "files left behind: $(ls "$E2E_DIR")"
: "$SECOND"
e2e_pass
