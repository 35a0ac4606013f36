# `pelorin FILE` in a real terminal: a fresh load straight into the editor
# and the main menu after it, a second start that resumes the work file
# with the edit of the first, a file that does not exist, and a file whose
# header is refused. Each ends through the menu with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"
printf 'HEAD\r\n0 TRLR\r\n' >"$E2E_DIR/no header.ged"

# A fresh load: the editor shows the header at once, without the picker.
e2e_start "$E2E_DIR" -- harwood.ged
e2e_wait_row 4 "0 HEAD"
e2e_expect_at 1 2 "Editing: $E2E_DIR/harwood.ged"
e2e_screen_lacks "Choose a file" || e2e_fail "the picker should not open"
[ -e "$E2E_DIR/harwood.WRK" ] || e2e_fail "the load should make harwood.WRK"
e2e_keys PageDown PageDown
e2e_wait_row 4 "0 @I1@ INDI"
e2e_keys Down End
e2e_type " Jr"
e2e_keys Enter
e2e_wait_row 5 "1 NAME Thomas Edwin /Harwood/ Jr"
e2e_end_edit_session
e2e_wait_for "[ Persons 8 ]"
e2e_leave_program
e2e_tmux kill-session -t "$E2E_SESSION"

# The same file again: its work file is resumed, the edit is there.
e2e_start "$E2E_DIR" -- "$E2E_DIR/harwood.ged"
e2e_wait_row 4 "0 HEAD"
e2e_keys PageDown PageDown
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row 5 "1 NAME Thomas Edwin /Harwood/ Jr"
e2e_end_edit_session
e2e_leave_program
e2e_tmux kill-session -t "$E2E_SESSION"
grep -q "Jr" "$E2E_DIR/harwood.ged" && e2e_fail "the GEDCOM file must not change before a save"

# A file that does not exist: the load's own message, then the main menu.
e2e_start "$E2E_DIR" -- missing.ged
e2e_wait_row 24 "File not found. PRESS ANY KEY (ESC terminates Pelorin)"
e2e_keys Space
e2e_wait_for "ESC to exit"
e2e_wait_for "[ Persons 0 ]"
[ ! -e "$E2E_DIR/missing.WRK" ] || e2e_fail "a missing file should leave no work file"
e2e_leave_program
e2e_tmux kill-session -t "$E2E_SESSION"

# A refused header (and a name with a blank): the message, then the menu.
e2e_start "$E2E_DIR" -- "no header.ged"
e2e_wait_row 24 "Not a valid GedCom Header"
e2e_keys Space
e2e_wait_for "ESC to exit"
[ ! -e "$E2E_DIR/no header.WRK" ] || e2e_fail "a refused file should leave no work file"
e2e_leave_program
e2e_pass
