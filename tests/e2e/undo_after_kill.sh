# Four changes (a line accepted, F4 on a line, another line accepted, a
# global replace), then kill -9. After a restart Ctrl-Z walks back through
# all four, each shown on its line with its message, and Ctrl-Y redoes one;
# the save then holds the file as loaded but for the redone line, and the
# journal is gone.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_keys Down End
e2e_wait_cursor 5
e2e_type " EDIT1"
e2e_keys Enter
e2e_wait_row 5 "1 NAME Thomas Edwin /Harwood/ EDIT1"
e2e_wait_cursor 6
e2e_keys F4
e2e_wait_row 6 "2 SURN Harwood"
e2e_wait_idle  # keys typed during the pause after F4 are dropped
e2e_keys End
e2e_type " EDIT3"
e2e_keys Enter
e2e_wait_row 6 "2 SURN Harwood EDIT3"
e2e_wait_cursor 7
e2e_global_replace "Harwood" "Hardwick"
e2e_wait_for "changes made. Press any key."
e2e_keys Space
e2e_wait_row 4 "0 @I1@ INDI"
# Forward from the cursor line: the lines above keep their text.
e2e_until 10 grep -q "Hardwick" "$E2E_DIR/harwood.WRK" || e2e_fail "the replace never reached the work file"
pid=$(e2e_pelorin_pid)
[ -n "$pid" ] || e2e_fail "no pelorin process under the pane"
kill -KILL "$pid"
e2e_tmux kill-session -t "$E2E_SESSION"
[ -s "$E2E_DIR/harwood.JNL" ] || e2e_fail "no journal beside the work files"

e2e_start "$E2E_DIR"
e2e_load harwood.ged
e2e_wait_row 4 "0 HEAD"
e2e_keys C-z
e2e_wait_for "Undone: global replace"
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row 6 "2 SURN Harwood EDIT3"
e2e_wait_cursor 7
grep -q "Hardwick" "$E2E_DIR/harwood.WRK" && e2e_fail "the replace is still in the work file"
e2e_keys C-z
e2e_wait_for "Undone: line edit in @I1@"
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row_is 6 "2 SURN Harwood"
e2e_wait_cursor 6
e2e_keys C-z
e2e_wait_for "Undone: deleted lines in @I1@"
e2e_wait_row 6 "2 GIVN Thomas Edwin"
e2e_wait_cursor 6
e2e_keys C-z
e2e_wait_row_is 5 "1 NAME Thomas Edwin /Harwood/"
e2e_wait_cursor 5
# Nothing left to undo: the screen stays.
e2e_keys C-z
e2e_wait_idle
e2e_wait_row_is 5 "1 NAME Thomas Edwin /Harwood/"
e2e_keys C-y
e2e_wait_for "Redone: line edit in @I1@"
e2e_wait_row 5 "1 NAME Thomas Edwin /Harwood/ EDIT1"

e2e_end_edit_session
e2e_keys S; e2e_wait_for "Save GEDCOM as"; e2e_keys Enter
e2e_wait_for "will be rewritten. Continue?"; e2e_keys Y
e2e_until 10 test ! -e "$E2E_DIR/harwood.WRK" || e2e_fail "the save should remove the work file"
[ -e "$E2E_DIR/harwood.JNL" ] && e2e_fail "the save should remove the journal"
saved=$(tr -d '\r' <"$E2E_DIR/harwood.ged")
grep -qx "1 NAME Thomas Edwin /Harwood/ EDIT1" <<<"$saved" || e2e_fail "the redone line is not saved"
grep -qx "2 GIVN Thomas Edwin" <<<"$saved" || e2e_fail "the deleted line did not come back"
grep -q "EDIT3" <<<"$saved" && e2e_fail "the undone edit was saved"
grep -q "Hardwick" <<<"$saved" && e2e_fail "the undone replace was saved"
[ "$(grep -c . <<<"$saved")" = 129 ] || e2e_fail "the save should hold all 129 lines (long lines whole, as read)"
e2e_leave_program
e2e_pass
