# A heading's hot-key letter opens its pull-down; Left and Right move to the
# neighbouring headings' pull-downs.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start "$E2E_DIR"
e2e_wait_for "ESC to exit"
e2e_keys s
e2e_wait_for "Save GEDCOM as ..."
e2e_keys Right
e2e_wait_for "Pelorin Family Report"
e2e_wait_gone "Save GEDCOM as ..."
e2e_keys Escape
e2e_wait_for "< Press any key >"
e2e_keys Enter
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code"

# Once more, from the bar: a lower-case letter of a later heading.
e2e_tmux kill-server
e2e_start "$E2E_DIR"
e2e_wait_for "ESC to exit"
e2e_keys a
e2e_wait_for "Abort Changes"
e2e_leave_program
e2e_pass
