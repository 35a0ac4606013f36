# ESC on the bar shows the exit screen; a key ends the program with exit
# code 0 and the terminal is as it was: normal screen, keypad and mouse
# modes off, cursor shown, the tty cooked.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start "$E2E_DIR"
e2e_wait_for "ESC to exit"
[ "$(e2e_pane_flag alternate_on)" = 1 ] || e2e_fail "pelorin should draw on the alternate screen"
e2e_keys Escape
e2e_wait_for "< Press any key >"
e2e_expect_at 25 4 "GedCom File Editor Version $("$E2E_PELORIN" --version | cut -d' ' -f2)"
e2e_expect_at 15 2 "╒"
e2e_keys q
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code"
e2e_expect_terminal_restored
e2e_pass
