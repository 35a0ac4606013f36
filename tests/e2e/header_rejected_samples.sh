# A real file whose first line is not "0 HEAD": Issue_64.ged starts with an
# empty line. It is refused with "Not a valid GedCom Header"; no work file
# is made, the program stays in the main menu, and Save then reports that no
# file is loaded. (A UTF-16 file is read converted; utf16_sample.sh loads one.)
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_samples
samples=$E2E_SAMPLES
[ -r "$samples/Issue_64.ged" ] || e2e_fail "no Issue_64.ged in $samples"
cp "$samples/Issue_64.ged" "$E2E_DIR/"

e2e_start "$E2E_DIR"
for f in Issue_64.ged; do
  e2e_load "$f"
  e2e_wait_row 24 "Not a valid GedCom Header"
  e2e_keys Space
  e2e_wait_for "ESC to exit"
  e2e_wait_for "[ Persons 0 ]"
  base=${f%.ged}
  for ext in WRK IDX FDX; do
    [ ! -e "$E2E_DIR/$base.$ext" ] || e2e_fail "$f: a refused file should leave no $base.$ext"
  done
  e2e_keys S
  e2e_wait_for "Save GEDCOM as"
  e2e_keys Enter
  e2e_wait_row 24 "You must first load a GedCom File. PRESS ANY KEY."
  e2e_keys Space
  e2e_wait_gone "You must first load"
done
cmp -s "$samples/Issue_64.ged" "$E2E_DIR/Issue_64.ged" || e2e_fail "Issue_64.ged was changed"
e2e_leave_program
e2e_pass
