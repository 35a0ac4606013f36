# The family report in a real terminal: Alt-F picks family F1, F9 prints
# it to the file PELORIN_PRINTER names; then, in a second run, the main
# menu's report pipes F2 through "|cat >file". The screen comes back each
# time and the program ends normally.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

heading="P e l o r i n  F A M I L Y  R E P O R T"

# 1. F9 in the editor, to a file.
e2e_start "$E2E_DIR" "PELORIN_PRINTER=$E2E_DIR/printed.txt"
e2e_load harwood.ged
e2e_wait_row 4 "0 HEAD"
# The check behind the editor ends with its line on row 24, in place of the
# key bar until the next key: waited for here, so that it cannot come
# between the family on screen and the key bar looked for below.
e2e_wait_for "The check found no problems in the file."
e2e_keys M-f
e2e_wait_for "NEXT SCREEN"
e2e_keys Up Up Enter
e2e_wait_row 4 "0 @F1@ FAM"
e2e_wait_for "F9=FAM Report"
e2e_keys F9
for _ in $(seq 1 100); do [ -s "$E2E_DIR/printed.txt" ] && break; sleep 0.05; done
[ -s "$E2E_DIR/printed.txt" ] || e2e_fail "F9 printed nothing to PELORIN_PRINTER"
e2e_wait_row 4 "0 @F1@ FAM"
grep -qF "$heading" "$E2E_DIR/printed.txt" || e2e_fail "the report's heading is missing"
head -c 82 "$E2E_DIR/printed.txt" | grep -q "@F1"$'\r' || e2e_fail "the first line should end in @F1 at column 80"
grep -q "^HUSBAND Thomas Edwin /Harwood/" <(tr -d '\033\000\001' <"$E2E_DIR/printed.txt") \
  || e2e_fail "the husband's heading is missing"
e2e_end_edit_session
e2e_leave_program
e2e_tmux kill-session -t "$E2E_SESSION"

# 2. The main menu's report, piped into a command.
e2e_start "$E2E_DIR" "PELORIN_PRINTER=|cat >'$E2E_DIR/piped.txt'"
e2e_load harwood.ged
e2e_wait_row 4 "0 HEAD"
e2e_end_edit_session
e2e_keys p
e2e_wait_for "Pelorin Family Report"
e2e_keys Enter
e2e_wait_for "FAMily ID @"
e2e_keys BSpace BSpace BSpace BSpace BSpace BSpace
e2e_type "f2"
e2e_keys Enter
for _ in $(seq 1 100); do [ -s "$E2E_DIR/piped.txt" ] && break; sleep 0.05; done
[ -s "$E2E_DIR/piped.txt" ] || e2e_fail "the menu's report reached no pipe"
grep -qF "$heading" "$E2E_DIR/piped.txt" || e2e_fail "the piped report's heading is missing"
head -c 82 "$E2E_DIR/piped.txt" | grep -q "@F2"$'\r' || e2e_fail "the piped report should be family F2"
e2e_wait_for "ESC to exit          F1 for Help"
e2e_screen_lacks "0 @" || e2e_fail "the menu should show no record after the report"
e2e_leave_program
e2e_pass
