# A global replace in a real terminal: F6, Replace "Harwood" by
# a name of 64 characters, no questions, throughout the file. The
# message counts every line changed, the display is back on the structure
# from before, and the saved file is the original with every occurrence
# replaced, byte for byte as sed replaces it (a line that grew past a
# record's 80 characters shows in a CONC piece and is saved as one line),
# and reads so in the independent GEDCOM reader.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
tr -d '\r' <"$E2E_SRC/demo/harwood.ged" | awk 'length($0) < 79 { printf "%s\r\n", $0 }' >"$E2E_DIR/harwood.ged"
cp "$E2E_DIR/harwood.ged" "$E2E_DIR/original.ged"
long="Harewood-Fitzwilliam-Montgomery-Wentworth-Beauchamp-Plantagenet"
changes=$(grep -c "Harwood" "$E2E_DIR/original.ged")
[ "$changes" -gt 0 ] || e2e_fail "the demo has no Harwood"

e2e_start "$E2E_DIR"
e2e_load_demo_person

e2e_global_replace "Harwood" "$long"
e2e_wait_for "$changes changes made. Press any key."
e2e_keys Space
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_for "$long"

e2e_end_edit_session
e2e_save_over harwood
e2e_leave_program

sed "s/Harwood/$long/" "$E2E_DIR/original.ged" >"$E2E_DIR/expected.ged"
awk 'length($0) > 81' "$E2E_DIR/expected.ged" | grep -q . || e2e_fail "no line grew past a record"
cmp -s "$E2E_DIR/expected.ged" "$E2E_DIR/harwood.ged" || e2e_fail "the saved file is not the original replaced by sed:
$(diff "$E2E_DIR/expected.ged" "$E2E_DIR/harwood.ged" | head -20)"
e2e_reader_compare "$E2E_DIR/expected.ged" "$E2E_DIR/harwood.ged"
e2e_pass
