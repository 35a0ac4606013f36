# The file picker in a real terminal with long names that differ only near
# their ends: two columns, each name whole up to 37 characters, a longer one
# cut in the middle with its extension kept; the mouse takes the whole name.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
for n in willis-ansel-family-tree-export-1.ged willis-ansel-family-tree-export-2.ged \
         5.5.1_sample_file_from_the_archive_of_1999.ged; do
  cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/$n"
done
mkdir "$E2E_DIR/research-notes-for-the-willis-family"

e2e_start "$E2E_DIR"
e2e_open_picker
e2e_expect_at 3 7 "research-notes-for-the-willis-family/"
e2e_expect_at 3 8 "5.5.1_sample_file...chive_of_1999.ged"
e2e_expect_at 3 9 "willis-ansel-family-tree-export-1.ged"
e2e_expect_at 3 10 "willis-ansel-family-tree-export-2.ged"
# A click on the cut name loads the file of that whole name.
e2e_click 10 8
e2e_wait_row 4 "0 HEAD"
e2e_wait_row 2 "Editing: $E2E_DIR/5.5.1_sample"  # the row is cut at 80 columns
[ -e "$E2E_DIR/5.5.1_sample_file_from_the_archive_of_1999.WRK" ] || e2e_fail "no work file of the whole name"
e2e_end_edit_session
e2e_leave_program
e2e_pass
