# The file picker's less common paths: into a directory and back with "..",
# a typed directory name, a typed wildcard, a missing file, and a relative
# path into a subdirectory (its work files go to the start directory).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/Other.ged"
mkdir "$E2E_DIR/SubDir"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/SubDir/Inner.ged"

e2e_start "$E2E_DIR"
e2e_open_picker
e2e_wait_for "$E2E_DIR/*.GED"
e2e_wait_for "SubDir/"
# ".." comes first, the directory second.
e2e_keys Down
e2e_wait_for "Name: SubDir"
e2e_keys Enter
e2e_wait_for "$E2E_DIR/SubDir/*.GED"
e2e_wait_for "Inner.ged"
e2e_wait_gone "Other.ged"
e2e_wait_for "Name: .."
e2e_keys Enter
e2e_wait_for "$E2E_DIR/*.GED"
e2e_wait_for "Other.ged"
# A typed directory name enters it too.
e2e_type "SubDir"
e2e_keys Enter
e2e_wait_for "$E2E_DIR/SubDir/*.GED"
e2e_type ".."
e2e_keys Enter
e2e_wait_for "$E2E_DIR/*.GED"
# A typed wildcard replaces the mask.
e2e_type "O*"
e2e_keys Enter
e2e_wait_for "$E2E_DIR/O*"
e2e_wait_for "Other.ged"
e2e_wait_gone "harwood.ged"
# A missing file is reported and nothing is loaded.
e2e_type "nosuch.ged"
e2e_keys Enter
e2e_wait_for "File not found"
e2e_keys Space
e2e_wait_for "ESC to exit"
ls "$E2E_DIR" | grep -q -i 'nosuch' && e2e_fail "files were made for a missing file"

# A relative path into the subdirectory loads that file.
e2e_open_picker
e2e_type "SubDir/Inner.ged"
e2e_keys Enter
e2e_wait_for "Editing: $E2E_DIR/SubDir/Inner.ged"
e2e_wait_row 4 "0 HEAD"
for f in Inner.WRK Inner.IDX Inner.FDX; do
  [ -e "$E2E_DIR/SubDir/$f" ] || e2e_fail "$f not beside its file"
  [ -e "$E2E_DIR/$f" ] && e2e_fail "$f in the start directory"
done
e2e_keys Escape
e2e_wait_for "End edit session?"
e2e_keys y
e2e_wait_for "ESC to exit"
# An absolute path from the picker, after the session.
e2e_open_picker
e2e_type "$E2E_DIR/Other.ged"
e2e_keys Enter
e2e_wait_for "Editing: $E2E_DIR/Other.ged"
e2e_keys Escape
e2e_wait_for "End edit session?"
e2e_keys y
e2e_wait_for "ESC to exit"
e2e_leave_program
e2e_pass
