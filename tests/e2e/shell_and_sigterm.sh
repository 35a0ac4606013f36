# F8 with COMSPEC naming a script that changes directory and exits at once:
# the editor's screen comes back as it was and the program is in the start
# directory again. Then kill -TERM while editing: the terminal is restored
# and the line accepted with ENTER is kept for the next load.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"
cat >"$E2E_DIR/quick-shell.sh" <<SH
#!/bin/sh
cd /
echo ran >> "$E2E_DIR/shell-ran"
exit 0
SH
chmod +x "$E2E_DIR/quick-shell.sh"


e2e_start "$E2E_DIR" "COMSPEC=$E2E_DIR/quick-shell.sh"
e2e_load_demo_person
e2e_keys Down Down Down Down Down Down End
# The keys are read in order: wait until the cursor stands at the end of row 10.
cursor_at_end() { [ "$(e2e_pane_flag cursor_y) $(e2e_pane_flag cursor_x)" = "9 17" ]; }
e2e_until "$E2E_TIMEOUT" cursor_at_end || e2e_fail "cursor not at the end of row 10"
# The whole screen but the ticking clock and the free-space figure, and the
# cursor's place.
screen_now() {
  e2e_screen_colours | sed -E 's/[0-9]+:[0-9]{2}:[0-9]{2} [ap]\.m\./CLOCK/; s/Disk Space [0-9]+/Disk Space N/'
  echo "cursor $(e2e_pane_flag cursor_x) $(e2e_pane_flag cursor_y)"
}
# The clock is back on row 2 (a load clears that row; the clock comes with the next second).
clock_shown() { e2e_row 2 | grep -qE ' [ap]\.m\.'; }
e2e_until "$E2E_TIMEOUT" clock_shown || e2e_fail "no clock on row 2"
before=$(screen_now)
e2e_keys F8
e2e_until "$E2E_TIMEOUT" test -e "$E2E_DIR/shell-ran" || e2e_fail "F8 did not run COMSPEC"
# The screen comes back whole, however long its drawing takes.
screen_as_before() { [ "$(screen_now)" = "$before" ]; }
e2e_until "$E2E_TIMEOUT" screen_as_before || { after=$(screen_now); diff <(echo "$before") <(echo "$after") | cat -v >&2; e2e_fail "the screen or the cursor changed across F8"; }
pid=$(e2e_pelorin_pid)
[ -n "$pid" ] || e2e_fail "no pelorin process under the pane"
[ "$(readlink "/proc/$pid/cwd")" = "$E2E_DIR" ] || e2e_fail "current directory $(readlink "/proc/$pid/cwd") after F8"

# An accepted line, then a line being typed, then SIGTERM.
e2e_type " ACCEPTED"
e2e_keys Enter
e2e_wait_row 10 "2 DATE 3 FEB 1901 ACCEPTED"
e2e_wait_cursor 11
kill -TERM "$pid"
e2e_wait_for "$E2E_DONE_MARK"
e2e_expect_terminal_restored
grep -q "2 DATE 3 FEB 1901 ACCEPTED" "$E2E_DIR/harwood.WRK" || e2e_fail "the accepted line is not in the work file"
e2e_tmux kill-session -t "$E2E_SESSION"

e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_wait_row 10 "2 DATE 3 FEB 1901 ACCEPTED"
e2e_keys Escape; e2e_wait_for "End edit session?"; e2e_keys y
e2e_wait_for "ESC to exit"
e2e_leave_program
e2e_pass
