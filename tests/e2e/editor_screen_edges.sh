# The editor's edges in a real terminal, on the demo file: Up at row 1 of a
# second screen and of a first screen (back to the previous structure's last
# screen, the cursor on its last line), the family key bar after Down onto a
# "1 FAMS" line and on a family, F12's Alt bar, overwrite mode, Alt-E with N
# and Y, ESC then N, a e2e_click on a row, and the right button ending the session.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

FAMILY_BAR="F9=FAM Report"
NORMAL_BAR="F2=cont line; F3=ins line; F4=del"

e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_wait_cursor 4
# I1 has 29 lines: two screens.
e2e_keys PageDown
e2e_wait_row 4 "2 DATE 11 NOV 1968"
e2e_wait_row 14 "░░░░"
e2e_keys PageDown
e2e_wait_row 4 "0 @I2@ INDI"
# Up at row 1 of the first screen: I1 again, on its last screen, the cursor
# on its last line (row 13).
e2e_keys Up
e2e_wait_row 4 "2 DATE 11 NOV 1968"
e2e_wait_row 13 "2 CONC d farm machinery"
e2e_wait_cursor 13
# Up, Up, Up: the third Up lands on "1 FAMS @F1@" after a line without "@";
# the line is marked and the key bar shows its family variant.
e2e_keys Up Up
e2e_wait_cursor 11
e2e_wait_row 24 "$NORMAL_BAR"
e2e_keys Up
e2e_wait_cursor 10
e2e_wait_row 24 "$FAMILY_BAR"
e2e_keys Up
e2e_wait_cursor 9
e2e_wait_row 24 "$NORMAL_BAR"
# Down twice onto the FAMS line: marked again.
e2e_click 1 8
e2e_wait_cursor 8
e2e_keys Down Down
e2e_wait_cursor 10
e2e_wait_row 24 "$FAMILY_BAR"
# F12 shows the Alt key bar until the next key.
e2e_keys F12
e2e_wait_row 24 "AltF5=Chains AltF6=Full Search AltI=INDI AltF=FAM AltC=Check ^Z=Undo ^Y=Redo"
e2e_keys Right
e2e_wait_row 24 "$FAMILY_BAR"

# Overwrite mode, then insert mode again; Up throws the typing away.
e2e_click 8 6
e2e_keys IC; e2e_type "X"
e2e_wait_row 6 "2 CAUS Xeart failure"
e2e_keys IC; e2e_type "Y"
e2e_wait_row 6 "2 CAUS XYeart failure"
# A first character that is no number character is refused.
e2e_keys Home; e2e_type "Q"
e2e_wait_row 6 "2 CAUS XYeart failure"
e2e_keys Up
e2e_wait_row 6 "2 CAUS Heart failure"
e2e_wait_cursor 5

# Alt-E and N keeps the fields; Alt-E and Y empties them until Up reloads.
e2e_keys M-e
e2e_wait_row 23 "Erase all entries!  Are you sure? (Y/N)"
e2e_keys n
e2e_wait_row 23 "[ Persons 8 ]"
e2e_wait_row 4 "2 DATE 11 NOV 1968"
e2e_keys M-e
e2e_wait_row 23 "Erase all entries!"
e2e_keys y
e2e_wait_gone "2 DATE 11 NOV 1968"
e2e_wait_gone "░░░░"
e2e_keys Up
e2e_wait_row 4 "2 DATE 11 NOV 1968"
e2e_wait_row 14 "░░░░"

# Up at row 1 of the second screen: the first screen, cursor on row 19.
e2e_click 1 4
e2e_wait_cursor 4
e2e_keys Up
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row 22 "1 DEAT"
e2e_wait_cursor 22
# Down at row 19: the second screen, cursor on row 1.
e2e_keys Down
e2e_wait_row 4 "2 DATE 11 NOV 1968"
e2e_wait_cursor 4

# On a family the family variant shows from its first line.
e2e_keys PageDown PageDown PageDown PageDown PageDown PageDown PageDown PageDown
e2e_wait_row 4 "0 @F1@ FAM"
e2e_wait_row 24 "$FAMILY_BAR"

# ESC and N stays, a typed change discarded.
e2e_click 1 5
e2e_keys End; e2e_type " TYPED"
e2e_wait_for " TYPED"
e2e_keys Escape
e2e_wait_for "End edit session? Y"
e2e_keys n
e2e_wait_gone "End edit session?"
e2e_wait_gone " TYPED"
e2e_wait_row 4 "0 @F1@ FAM"
# The right button ends the session at once, without the question.
e2e_mouse 2 30 10; e2e_mouse 3 30 10
e2e_wait_for "ESC to exit"
e2e_wait_gone "End edit session?"
grep -q "TYPED\|XYeart" "$E2E_DIR/harwood.WRK" && e2e_fail "discarded typing reached the work file"
e2e_leave_program
e2e_pass
