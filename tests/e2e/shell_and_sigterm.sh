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
for _ in $(seq 1 100); do
  [ "$(e2e_pane_flag cursor_y) $(e2e_pane_flag cursor_x)" = "9 17" ] && break; sleep 0.05
done
[ "$(e2e_pane_flag cursor_y) $(e2e_pane_flag cursor_x)" = "9 17" ] || e2e_fail "cursor not at the end of row 10"
# The whole screen but the ticking clock and the free-space figure.
screen_now() { e2e_screen_colours | sed -E 's/[0-9]+:[0-9]{2}:[0-9]{2} [ap]\.m\./CLOCK/; s/Disk Space [0-9]+/Disk Space N/'; }
# The clock is back on row 2 (a load clears that row; the clock comes with the next second).
for _ in $(seq 1 60); do e2e_row 2 | grep -qE ' [ap]\.m\.' && break; sleep 0.05; done
before=$(screen_now)
cursor_before="$(e2e_pane_flag cursor_x) $(e2e_pane_flag cursor_y)"
e2e_keys F8
for _ in $(seq 1 100); do [ -e "$E2E_DIR/shell-ran" ] && break; sleep 0.05; done
[ -e "$E2E_DIR/shell-ran" ] || e2e_fail "F8 did not run COMSPEC"
e2e_wait_row 4 "0 @I1@ INDI"
sleep 0.3
after=$(screen_now)
[ "$before" = "$after" ] || { diff <(echo "$before") <(echo "$after") | cat -v >&2; e2e_fail "the screen changed across F8"; }
cursor_after="$(e2e_pane_flag cursor_x) $(e2e_pane_flag cursor_y)"
[ "$cursor_before" = "$cursor_after" ] || e2e_fail "cursor moved across F8: $cursor_before -> $cursor_after"
pid=$(e2e_pelorin_pid)
[ -n "$pid" ] || e2e_fail "no pelorin process under the pane"
[ "$(readlink "/proc/$pid/cwd")" = "$E2E_DIR" ] || e2e_fail "current directory $(readlink "/proc/$pid/cwd") after F8"

# An accepted line, then a line being typed, then SIGTERM.
e2e_type " ACCEPTED"
e2e_keys Enter
e2e_wait_row 10 "2 DATE 3 FEB 1901 ACCEPTED"
for _ in $(seq 1 100); do [ "$(e2e_pane_flag cursor_y)" = 10 ] && break; sleep 0.05; done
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
