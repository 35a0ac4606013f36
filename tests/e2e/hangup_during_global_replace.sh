# kill -HUP at the prompts of a global replace of "Harwood" by "Hardwick":
# at "Search For:", at " Global? ", at the second "Replace? " (the first
# answered Y) and at "N changes made. Press any key.". Each time pelorin
# ends at once with the terminal restored; a restart and a save then hold
# the replace whole exactly when the message said the changes were made,
# and not at all otherwise.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/original.ged"
hits=$(grep -c "Harwood" "$E2E_DIR/original.ged")
[ "$hits" -gt 1 ] || e2e_fail "the demo has too few Harwood lines"

# The prompts, one after the other: each step answers the one before.
to_search_for() {
  e2e_keys F6
  e2e_wait_for "Choose:"
  e2e_keys Tab Enter
  e2e_wait_for "Search For:"
}
to_global() {
  to_search_for
  e2e_type "Harwood"
  e2e_keys Enter
  e2e_wait_for "Ignore case?"
  e2e_keys n
  e2e_wait_for "Replace with:"
  e2e_type "Hardwick"
  e2e_keys Enter
  e2e_wait_for "Ask 1st?"
  e2e_keys "$1"
  e2e_wait_for "Global?"
}
to_second_replace() {
  to_global y
  e2e_keys y
  e2e_wait_for "Replace?"
  e2e_wait_idle
  e2e_wait_row 5 "/Harwood/ <-"
  e2e_keys y
  # The second question marks the next line.
  e2e_wait_row 7 "2 SURN Harwood <-"
  e2e_wait_for "Replace?"
}
to_changes_made() {
  to_global n
  e2e_keys y
  e2e_wait_for "$hits changes made. Press any key."
}

# hang_up STEP WHOLE: from a fresh copy of the demo, STEP, SIGHUP; then a
# restart saves the file, which must hold the replace whole (WHOLE=1) or
# not at all.
hang_up() {
  local step=$1 whole=$2 pid code replaced left
  cp "$E2E_DIR/original.ged" "$E2E_DIR/harwood.ged"
  e2e_start "$E2E_DIR"
  e2e_load_demo_person
  $step
  e2e_wait_idle
  pid=$(e2e_pelorin_pid)
  [ -n "$pid" ] || e2e_fail "$step: no pelorin process under the pane"
  kill -HUP "$pid"
  code=$(e2e_wait_exit)
  [ "$code" = 129 ] || e2e_fail "$step: exit code $code after SIGHUP"
  e2e_expect_terminal_restored
  e2e_tmux kill-session -t "$E2E_SESSION"

  e2e_start "$E2E_DIR"
  e2e_load harwood.ged
  e2e_wait_row 4 "0 HEAD"
  e2e_end_edit_session
  e2e_save_over harwood
  e2e_leave_program
  replaced=$(grep -c "Hardwick" "$E2E_DIR/harwood.ged" || true)
  left=$(grep -c "Harwood" "$E2E_DIR/harwood.ged" || true)
  if [ "$whole" = 1 ]; then
    [ "$replaced" = "$hits" ] && [ "$left" = 0 ] ||
      e2e_fail "$step: the replace said made, but $replaced of $hits lines were saved replaced"
  else
    [ "$replaced" = 0 ] && [ "$left" = "$hits" ] ||
      e2e_fail "$step: no message said made, but $replaced lines were saved replaced"
  fi
}

hang_up to_search_for 0
hang_up "to_global n" 0
hang_up to_second_replace 0
hang_up to_changes_made 1
e2e_pass
