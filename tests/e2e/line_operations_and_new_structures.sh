# Growing a file in a real terminal: F3 inserts a will with its date from
# the event list, F2 adds a continuation line to an occupation, F4 deletes
# a christening with its date and place, F7 adds a person and a family
# (the counters move); the saved file then reads, in the independent GEDCOM
# reader, exactly as the original with these changes made by hand.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/original.ged"

e2e_start "$E2E_DIR"
e2e_load_demo_person
e2e_wait_row 23 "[ Persons 8 ]"

# F10 lists the tags of an individual.
e2e_keys F10
e2e_wait_for "1 NAME first, other /SURNAME/"
e2e_keys Escape
e2e_wait_gone "first, other /SURNAME/"

# F3 on the head line: EVEN* (row 7), then WILL (row 40 of the events).
e2e_keys F3
e2e_wait_for "1 EVEN* Person Event records"
e2e_keys -N 6 Down
e2e_keys Enter
e2e_wait_for "1 ADOP"
e2e_keys -N 39 Down
e2e_keys Enter
e2e_wait_row 5 "1 WILL"
# F3 on the will: the will's date (row 42 of the events).
e2e_keys Down
e2e_wait_cursor 5
e2e_keys F3
e2e_wait_for "1 EVEN* Person Event records"
e2e_keys -N 6 Down
e2e_keys Enter
e2e_wait_for "1 ADOP"
e2e_keys -N 41 Down
e2e_keys Enter
e2e_wait_row 6 "2 DATE"
e2e_keys Down End
e2e_type "1 MAR 1960"
e2e_keys Enter
e2e_wait_row 6 "2 DATE 1 MAR 1960"

# F2 below "1 OCCU Wheelwright" (row 14 of the page, screen row 17).
e2e_wait_row 17 "1 OCCU Wheelwright"
e2e_click 10 17
e2e_wait_cursor 17
e2e_keys F2
e2e_wait_row 18 "2 CONT"
e2e_click 10 18
e2e_wait_cursor 18
e2e_keys End
e2e_type "and carpenter"
e2e_keys Enter
e2e_wait_row 18 "2 CONT and carpenter"

# F4 on "1 CHR" (screen row 14) takes its date and place with it.
e2e_wait_row 14 "1 CHR"
e2e_click 3 14
e2e_wait_cursor 14
e2e_keys F4
e2e_wait_row 14 "1 OCCU Wheelwright"
e2e_wait_row 15 "2 CONT and carpenter"
e2e_wait_idle  # keys typed during F4's half-second pause are dropped

# F7: a person with a name and a sex, numbered after I8.
e2e_keys F7
e2e_wait_for "[ Select structure ]"
e2e_keys Enter
e2e_wait_for "SPACE=tag/untag"
e2e_keys Space
e2e_keys -N 5 Down
e2e_keys Space Enter
e2e_wait_row 4 "0 @I9@ INDI"
e2e_wait_row 23 "[ Persons 9 ]"
e2e_click 10 5
e2e_wait_cursor 5
e2e_keys End
e2e_type "Rose /Harwood/"
e2e_keys Enter
e2e_wait_cursor 6
e2e_keys End
e2e_type "F"
e2e_keys Enter
e2e_wait_row 6 "1 SEX F"

# F7: a family of husband and wife, their placeholders typed over.
e2e_keys F7
e2e_wait_for "[ Select structure ]"
e2e_keys Down Enter
e2e_wait_for "SPACE=tag/untag"
e2e_keys Space Down Space Enter
e2e_wait_row 4 "0 @F3@ FAM"
e2e_wait_row 5 "1 HUSB @I????@"
e2e_wait_for "[ Families 3 ]"
e2e_click 10 5
e2e_wait_cursor 5
e2e_keys M-d
e2e_type "1 HUSB @I3@"
e2e_keys Enter
e2e_wait_cursor 6
e2e_keys M-d
e2e_type "1 WIFE @I9@"
e2e_keys Enter
e2e_wait_row 6 "1 WIFE @I9@"

e2e_end_edit_session
e2e_save_over harwood
e2e_leave_program

# The same changes made by hand to the original.
awk '
  BEGIN { ORS = "\r\n" }
  { sub(/\r$/, "") }
  skip && /^[01] / { skip = 0 }
  skip { next }
  /^0 @I1@ INDI$/ { print; print "1 WILL"; print "2 DATE 1 MAR 1960"; next }
  /^1 OCCU Wheelwright$/ { print; print "2 CONT and carpenter"; next }
  /^1 CHR$/ && !chr { chr = 1; skip = 1; next }
  /^0 @F1@ FAM$/ { print "0 @I9@ INDI"; print "1 NAME Rose /Harwood/"; print "1 SEX F" }
  /^0 TRLR$/ { print "0 @F3@ FAM"; print "1 HUSB @I3@"; print "1 WIFE @I9@" }
  { print }
' "$E2E_DIR/original.ged" >"$E2E_DIR/expected.ged"
grep -q "1 WILL" "$E2E_DIR/harwood.ged" || e2e_fail "the saved file has no will"
e2e_reader_compare "$E2E_DIR/expected.ged" "$E2E_DIR/harwood.ged"
e2e_pass
