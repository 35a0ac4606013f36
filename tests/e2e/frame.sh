# The main menu's frame as a real terminal shows it, text and colours.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start "$E2E_DIR"
e2e_wait_for "GedCom File Editor"
e2e_wait_row 2 "m."   # the clock has ticked at least once

e2e_expect_at 1 1 "Pelorin Version $("$E2E_PELORIN" --version | cut -d' ' -f2)"
e2e_expect_at 34 1 "GedCom File Editor"
e2e_expect_at 9 2 "Load"
e2e_expect_at 23 2 "Abort"
e2e_expect_at 37 2 "Save"
e2e_expect_at 51 2 "Print Reports"
clock=$(e2e_row 2); clock=${clock:67:13}
[[ "$clock" =~ ^[\ 1][0-9]:[0-5][0-9]:[0-5][0-9]\ [ap]\.m\.$ ]] || e2e_fail "no clock at column 68: \"$clock\""
e2e_expect_at 24 3 "ESC to exit          F1 for Help"
e2e_expect_at 1 23 "╒═══"
e2e_expect_at 5 23 "[ Persons 0 ]"
e2e_expect_at 60 23 "[ Families 0 ]"
e2e_row 23 | grep -qE '\[ Disk Space [0-9]+ \]' || e2e_fail "no disk space counter"
e2e_expect_at 1 24 "│"
e2e_expect_at 80 24 "│"
date_text="[ $(date '+%A %B %-d, %Y') ]"
e2e_expect_at $((40 - ${#date_text} / 2)) 25 "$date_text"
e2e_expect_at 1 25 "╘"

# Colours as SGR (PC yellow 93, red 41, blue 44, black 30/40, light grey 47,
# white 97): title yellow on black, the first heading highlighted yellow on
# red, the rest of the bar and the clock yellow on blue, the hint yellow on
# black, the work area white on light grey, the frame black on light grey,
# the message line yellow on black.
e2e_expect_colours 1 1 "93 40"
e2e_expect_colours 40 1 "93 40"
e2e_expect_colours 7 2 "93 41"
e2e_expect_colours 25 2 "93 44"
e2e_expect_colours 70 2 "93 44"
e2e_expect_colours 30 3 "93 40"
e2e_expect_colours 40 10 "97 47"
e2e_expect_colours 1 23 "30 47"
e2e_expect_colours 10 23 "30 47"
e2e_expect_colours 40 24 "93 40"
e2e_expect_colours 80 24 "30 47"
e2e_expect_colours 40 25 "30 47"

e2e_leave_program
e2e_pass
