# A window smaller than 80x25 shows only a notice, and keys typed then do
# nothing (they would act on a screen nobody sees); grown back, the screen
# is drawn whole again as it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start "$E2E_DIR"
e2e_wait_for "ESC to exit"
before=$(e2e_screen | sed -n 1p)
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 25
e2e_wait_for "Please make the window at least 80 x 25 characters."
e2e_keys Enter
e2e_keys Escape
e2e_wait_idle
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
e2e_wait_for "ESC to exit"
e2e_screen | grep -qF "Look (Directory)" && e2e_fail "ENTER typed into the small window opened the Load pull-down"
[ "$(e2e_screen | sed -n 1p)" = "$before" ] || e2e_fail "the title row was not drawn again"
e2e_keys Escape
e2e_wait_for "< Press any key >"
e2e_keys x
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code (ESC typed into the small window must not have ended the program)"
e2e_pass
