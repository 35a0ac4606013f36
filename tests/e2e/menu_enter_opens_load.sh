# ENTER on the bar opens the Load pull-down; ESC from the open pull-down
# still leaves through the exit screen with exit code 0.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start "$E2E_DIR"
e2e_wait_for "ESC to exit"
e2e_keys Enter
e2e_wait_for "GEDCOM file"
e2e_wait_for "Look (Directory)"
[ "$(e2e_screen | grep -cF Unused)" -ge 5 ] || e2e_fail "the Load pull-down should list its five Unused items"

e2e_keys Escape
e2e_wait_for "< Press any key >"
e2e_expect_at 37 3 "Pelorin"
e2e_keys x
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code"
e2e_pass
