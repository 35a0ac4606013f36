# The typical run in a real terminal: load the demo file from the picker,
# PgDn to an individual, correct a date and press ENTER, a place and press
# Tab; kill -9 the program in the middle of editing; load the file again
# (both edits are there), leave the editor with ESC and Y, save "GEDCOM
# file" and check the saved file.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"
grep -q "2 DATE 3 FEB 1901" "$E2E_DIR/harwood.ged" || e2e_fail "the demo file changed"


e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_keys Down Down Down Down Down Down End BSpace 2 Enter
e2e_wait_row 10 "2 DATE 3 FEB 1902"
# A second line, accepted with Tab.
e2e_keys End
e2e_type ", UK"
e2e_keys Tab
e2e_wait_row 11 "2 PLAC Millbrook, Westshire, England, UK"
# Both lines are accepted once the cursor stands on the row below them
# (white on blue): the keys are read in order.
for _ in $(seq 1 100); do [ "$(e2e_colours_at 1 12)" = "97 44" ] && break; sleep 0.05; done
e2e_expect_colours 1 12 "97 44"

# kill -9 while editing: the accepted line is already in the work file.
pane_pid=$(e2e_pane_flag pane_pid)
pid=$(pgrep -P "$pane_pid" -x pelorin || true)
[ -n "$pid" ] || e2e_fail "no pelorin process under the pane"
kill -9 "$pid"
e2e_wait_for "$E2E_DONE_MARK"
e2e_tmux kill-session -t "$E2E_SESSION"
[ -e "$E2E_DIR/harwood.WRK" ] || e2e_fail "the work file should survive the kill"

e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_wait_row 10 "2 DATE 3 FEB 1902"
e2e_wait_row 11 "2 PLAC Millbrook, Westshire, England, UK"
e2e_end_edit_session
e2e_save_over harwood
grep -q $'1 BIRT\r' "$E2E_DIR/harwood.ged" || e2e_fail "the saved file should end lines with CR LF"
tr -d '\r' <"$E2E_DIR/harwood.ged" | grep -A1 -x "1 BIRT" | head -2 | grep -qx "2 DATE 3 FEB 1902" \
  || e2e_fail "the saved file should hold the corrected date in its place"
tr -d '\r' <"$E2E_DIR/harwood.ged" | grep -A2 -x "1 BIRT" | sed -n 3p | grep -qx "2 PLAC Millbrook, Westshire, England, UK" \
  || e2e_fail "the saved file should hold the corrected place in its place"
e2e_leave_program
e2e_pass
