# Work files damaged between two runs. A missing .IDX: the load resumes with
# 0 persons, PgDn reaches the last structure and the save ends with "0 TRLR".
# A text length byte of 200: the line shows cut to 80 characters and the
# editor goes on. An empty .WRK: the read error is reported with its text,
# the save reports it too, leaves the GEDCOM file as it was and keeps the
# work files; Abort then removes them.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"

leave_editor() {
  e2e_keys Escape; e2e_wait_for "End edit session?"; e2e_keys Y
  e2e_wait_for "ESC to exit"
}
end_program() {
  e2e_keys Escape; e2e_wait_for "< Press any key >"; e2e_keys x
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "exit code $code"
  e2e_tmux kill-session -t "$E2E_SESSION"
}
save_own_name() {
  e2e_keys S; e2e_wait_for "Save GEDCOM as"; e2e_keys Enter
  e2e_wait_for "will be rewritten. Continue?"; e2e_keys Y
}
# A fresh import, left at once; the work files stay on disk.
fresh_work_files() {
  rm -f "$E2E_DIR"/harwood.WRK "$E2E_DIR"/harwood.IDX "$E2E_DIR"/harwood.FDX "$E2E_DIR"/harwood.ORG
  e2e_start "$E2E_DIR"
  e2e_load harwood.ged
  e2e_wait_row 4 "0 HEAD"
  leave_editor
  end_program
  [ -s "$E2E_DIR/harwood.WRK" ] || e2e_fail "no work file after the import"
}
# set_byte OFFSET VALUE: one byte of harwood.WRK.
set_byte() { printf "\\$(printf %03o "$2")" | dd of="$E2E_DIR/harwood.WRK" bs=1 seek="$1" conv=notrunc status=none; }

# Missing person index.
fresh_work_files
rm "$E2E_DIR/harwood.IDX"
e2e_start "$E2E_DIR"
e2e_load harwood.ged
e2e_wait_row 4 "0 HEAD"
e2e_wait_row 23 "[ Persons 0 ]"
e2e_wait_row 23 "[ Families 2 ]"
for _ in $(seq 1 14); do e2e_keys PageDown; done
e2e_wait_row 4 "0 @F2@ FAM"
e2e_screen_lacks "PRESS ANY KEY" || e2e_fail "no error expected with a missing .IDX"
leave_editor
save_own_name
e2e_until 10 test ! -e "$E2E_DIR/harwood.WRK" || e2e_fail "the save should remove the work file"
[ "$(tail -c 8 "$E2E_DIR/harwood.ged")" = $'0 TRLR\r' ] || e2e_fail "the save should end with 0 TRLR"
cmp -s "$E2E_DIR/harwood.ged" "$E2E_SRC/demo/harwood.ged" || e2e_fail "the save without an edit should give the file as read"
end_program

# Text length 200 in record 12 (the "0 @U1@ SUBM" line): the editor goes on.
fresh_work_files
set_byte $((12 * 89)) 200
e2e_start "$E2E_DIR"
e2e_load harwood.ged
e2e_wait_row 4 "0 HEAD"
e2e_keys PageDown
e2e_wait_row 4 "0 @U1@ SUBM"
e2e_screen_lacks "PRESS ANY KEY" || e2e_fail "no error expected for a long length byte"
e2e_keys PageDown
e2e_wait_row 4 "0 @I1@ INDI"
e2e_keys C-PageUp
e2e_wait_row 4 "0 HEAD"
leave_editor
end_program

# Empty work file.
fresh_work_files
original=$(md5sum <"$E2E_DIR/harwood.ged")
: >"$E2E_DIR/harwood.WRK"
e2e_start "$E2E_DIR"
e2e_load harwood.ged
e2e_wait_for "Disk read error. PRESS ANY KEY (ESC terminates Pelorin)"
e2e_keys x
e2e_wait_gone "PRESS ANY KEY"
e2e_keys PageDown
leave_editor
save_own_name
e2e_wait_for "Disk read error. PRESS ANY KEY (ESC terminates Pelorin)"
e2e_keys x
e2e_wait_gone "PRESS ANY KEY"
[ "$(md5sum <"$E2E_DIR/harwood.ged")" = "$original" ] || e2e_fail "a failed save changed the GEDCOM file"
[ -e "$E2E_DIR/harwood.WRK" ] && [ -e "$E2E_DIR/harwood.IDX" ] && [ -e "$E2E_DIR/harwood.FDX" ] \
  || e2e_fail "a failed save should keep the work files"
ls "$E2E_DIR" | grep -v -x -e harwood.ged -e harwood.WRK -e harwood.IDX -e harwood.FDX -e harwood.JNL \
  -e harwood.LCK -e harwood.SRC -e harwood.ORG -e harwood.CHK -e harwood.JCP -e harwood.IDN -e harwood.FDN >/dev/null \
  && e2e_fail "a failed save left a file behind: $(ls "$E2E_DIR")"
e2e_keys A; e2e_wait_for "Abort Changes"; e2e_keys Enter
e2e_wait_for "harwood.WRK will be erased. Continue?"; e2e_keys Y
e2e_until 10 test ! -e "$E2E_DIR/harwood.WRK" || e2e_fail "Abort should remove the work file"
end_program
e2e_pass
