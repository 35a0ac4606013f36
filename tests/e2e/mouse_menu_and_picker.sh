# The e2e_mouse in the main menu and the file picker: a e2e_click on a heading opens
# its pull-down, pointer motion moves the highlight down the pull-down and
# sideways to the next heading, a e2e_click on "Unused" closes the menu with
# heading 1 highlighted, a e2e_click on an item opens the picker, the right
# button leaves the picker and then the program.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

wait_colours() {  # COL ROW "FG BG"
  local _
  for _ in $(seq 1 100); do [ "$(e2e_colours_at "$1" "$2")" = "$3" ] && return 0; sleep 0.05; done
  e2e_expect_colours "$1" "$2" "$3"
}

e2e_start "$E2E_DIR"
e2e_wait_for "ESC to exit"
e2e_click 24 2
e2e_wait_for "Abort Changes"
# Motion onto the third item highlights it (yellow on red, hot key light cyan).
e2e_mouse 35 25 6
wait_colours 22 6 "96 41"
wait_colours 22 4 "96 44"
# Sideways motion over the bar opens the neighbour's pull-down.
e2e_mouse 35 40 2
e2e_wait_for "Save GEDCOM as ..."
e2e_wait_gone "Abort Changes"
# A e2e_click on "Unused" does nothing: the menu is back, heading 1 highlighted.
e2e_click 40 6
e2e_wait_gone "Save GEDCOM as ..."
wait_colours 9 2 "96 41"
wait_colours 23 2 "96 44"

# Load, "GEDCOM file" by mouse: the picker; the right button leaves it.
e2e_click 9 2
e2e_wait_for "Look (Directory)"
e2e_click 10 4
e2e_wait_for "Choose a file"
e2e_wait_for "harwood.ged"
e2e_mouse 2 30 10; e2e_mouse 3 30 10
e2e_wait_for "ESC to exit"
e2e_wait_gone "Choose a file"
# Nothing was loaded.
e2e_keys s Enter
e2e_wait_for "You must first load a GedCom File. PRESS ANY KEY."
e2e_keys Space
e2e_wait_for "ESC to exit"

# The right button on an open pull-down leaves the program.
e2e_click 9 2
e2e_wait_for "Look (Directory)"
e2e_mouse 2 10 6; e2e_mouse 3 10 6
e2e_wait_for "< Press any key >"
e2e_keys Enter
code=$(e2e_wait_exit)
[ "$code" = 0 ] || e2e_fail "exit code $code"
e2e_expect_terminal_restored
e2e_pass
