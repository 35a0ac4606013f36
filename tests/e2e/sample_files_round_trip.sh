# Real files through the whole program: royal92.ged (CRLF line ends, 3010
# individuals) and structural-torture.ged (a line of 339 characters) are
# loaded from the picker, a line is corrected and accepted with ENTER, the
# file is saved over itself, and the saved file is compared with the
# original: only the header's source line and the corrected line may differ
# (long lines come back whole, as read), and an independent GEDCOM reader
# reads the saved file as it reads the original.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_samples
samples=$E2E_SAMPLES
[ -r "$samples/royal92.ged" ] || e2e_fail "no royal92.ged in $samples"
cp "$samples/royal92.ged" "$samples/structural-torture.ged" "$E2E_DIR/"
chmod u+w "$E2E_DIR"/*.ged
cp "$E2E_DIR/royal92.ged" "$E2E_DIR/royal92.orig"
cp "$E2E_DIR/structural-torture.ged" "$E2E_DIR/torture.orig"

load() {
  e2e_load "$1"
  e2e_wait_for "Press ESC when done" 30
  e2e_wait_row 4 "0 HEAD"
}

# Saves over the file; ESC at the rewrite question first leaves it as it was.
save_over() {
  e2e_end_edit_session
  local before; before=$(md5sum <"$E2E_DIR/$1")
  e2e_keys S
  e2e_wait_for "Save GEDCOM as"
  e2e_keys Enter
  e2e_wait_for "$1 will be rewritten. Continue?"
  e2e_keys Escape
  e2e_wait_gone "will be rewritten"
  [ "$(md5sum <"$E2E_DIR/$1")" = "$before" ] || e2e_fail "ESC at the rewrite question changed $1"
  [ -e "$E2E_DIR/${1%.*}.WRK" ] || e2e_fail "ESC at the rewrite question removed the work file"
  e2e_keys S
  e2e_wait_for "Save GEDCOM as"
  e2e_keys Enter
  e2e_wait_for "$1 will be rewritten. Continue?"
  e2e_keys Y
  local base=${1%.*}
  for _ in $(seq 1 200); do [ -e "$E2E_DIR/$base.WRK" ] || break; sleep 0.1; done
  [ ! -e "$E2E_DIR/$base.WRK" ] || e2e_fail "the save of $1 should delete its work file"
  e2e_wait_for "[ Persons 0 ]"
}

# Every saved line ends in CR LF, none is empty or longer than 80 characters,
# and the file ends with the trailer.
check_shape() {
  local f=$1
  [ "$(tr -cd '\r' <"$f" | wc -c)" = "$(wc -l <"$f")" ] || e2e_fail "$f: not every line ends in CR LF"
  ! tr -d '\r' <"$f" | grep -qx '' || e2e_fail "$f: holds an empty line"
  ! tr -d '\r' <"$f" | grep -q '.\{81\}' || e2e_fail "$f: holds a line over 80 characters"
  [ "$(tail -n 1 "$f" | tr -d '\r')" = "0 TRLR" ] || e2e_fail "$f: does not end with 0 TRLR"
}

e2e_start "$E2E_DIR"

# royal92.ged: leave the source line so that it is written back, go to the
# first individual and correct its title.
load royal92.ged
e2e_wait_for "[ Persons 3010 ]"
e2e_wait_for "[ Families 1422 ]"
e2e_keys Down Down
e2e_keys PageDown PageDown PageDown
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row 6 "1 TITL Queen of England"
e2e_keys End
e2e_type " and Ireland"
e2e_keys Enter
e2e_wait_row 6 "1 TITL Queen of England and Ireland"
save_over royal92.ged
check_shape "$E2E_DIR/royal92.ged"
got=$(diff "$E2E_DIR/royal92.orig" "$E2E_DIR/royal92.ged" | tr -d '\r' || true)
want=$(printf '%s\n' '2c2' '< 1 SOUR PAF 2.2' '---' '> 1 SOUR Pelorin' \
  '43c43' '< 1 TITL Queen of England' '---' '> 1 TITL Queen of England and Ireland')
[ "$got" = "$want" ] || e2e_fail "royal92.ged: unexpected differences after the save:
$got"

# structural-torture.ged: the 339-character NOTE shows as a first piece and
# level-2 CONC pieces, cut between two letters, and comes back whole when
# the pieces are joined.
load structural-torture.ged
e2e_keys PageDown PageDown PageDown
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row 7 "1 NOTE This line deliberately exceeds the 255-character physical line limit of G"
e2e_wait_row 8 "2 CONC EDCOM 5.5.1 to prove the parser imposes no fixed line buffer. Lorem ipsu"
e2e_wait_row 12 "1 BUST Marble bust in city hall"
save_over structural-torture.ged
# Nothing was changed: the file is the one read, byte for byte, its long
# NOTE one line again.
cmp -s "$E2E_DIR/torture.orig" "$E2E_DIR/structural-torture.ged" || e2e_fail "structural-torture.ged: changed by a save without an edit:
$(diff "$E2E_DIR/torture.orig" "$E2E_DIR/structural-torture.ged" | head -20)"

# Another program reads both saved files as it reads the originals (apart
# from the corrected title).
e2e_reader_compare "$E2E_DIR/torture.orig" "$E2E_DIR/structural-torture.ged"
sed '43s/Queen of England/& and Ireland/' "$E2E_DIR/royal92.orig" >"$E2E_DIR/royal92.want"
e2e_reader_compare "$E2E_DIR/royal92.want" "$E2E_DIR/royal92.ged"

e2e_leave_program
e2e_pass
