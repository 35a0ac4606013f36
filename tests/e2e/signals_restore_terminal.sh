# kill -HUP while editing and kill -QUIT while the "End edit session?" prompt
# is open: each time the program ends with the terminal as it was (normal
# screen, keypad and mouse off, cursor shown, tty cooked), and the line
# accepted with ENTER before the signal is in the work file for the next load.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

# signal_and_check SIGNAL: sends SIGNAL to pelorin, waits for its end and
# checks the terminal; the pane is closed afterwards.
signal_and_check() {
  local pid
  pid=$(e2e_pelorin_pid)
  [ -n "$pid" ] || e2e_fail "no pelorin process under the pane"
  kill "-$1" "$pid"
  e2e_wait_exit >/dev/null
  e2e_expect_terminal_restored
  e2e_tmux kill-session -t "$E2E_SESSION"
}

# SIGHUP in the editor, after ENTER on row 10 and with text typed on row 11.
e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_keys Down Down Down Down Down Down End
e2e_type " HUP"
e2e_keys Enter
e2e_wait_row 10 "2 DATE 3 FEB 1901 HUP"
# The keys are read in order: wait until the cursor stands on row 11.
for _ in $(seq 1 100); do [ "$(e2e_pane_flag cursor_y)" = 10 ] && break; sleep 0.05; done
[ "$(e2e_pane_flag cursor_y)" = 10 ] || e2e_fail "cursor not on row 11 after ENTER"
e2e_keys End
e2e_type " NOT ACCEPTED"
e2e_wait_row 11 "England NOT ACCEPTED"
signal_and_check HUP

# SIGQUIT while the prompt of ESC is open; the HUP edit is still there.
e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_wait_row 10 "2 DATE 3 FEB 1901 HUP"
e2e_wait_row 11 "2 PLAC Millbrook, Westshire, England"
e2e_row 11 | grep -qF "NOT ACCEPTED" && e2e_fail "the line not accepted should not be kept"
e2e_keys Down Down Down Down Down Down End
e2e_type " QUIT"
e2e_keys Enter
e2e_wait_row 10 "2 DATE 3 FEB 1901 HUP QUIT"
e2e_keys Escape
e2e_wait_for "End edit session?"
signal_and_check QUIT

e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_wait_row 10 "2 DATE 3 FEB 1901 HUP QUIT"
e2e_keys Escape; e2e_wait_for "End edit session?"; e2e_keys Y
e2e_wait_for "ESC to exit"
e2e_keys Escape; e2e_wait_for "< Press any key >"; e2e_keys x
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code"
e2e_pass
