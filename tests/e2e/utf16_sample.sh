# A UTF-16 file (1 CHAR UNICODE, little-endian with a byte-order mark, a
# character outside the BMP in its note) loads converted: the editor says
# it is UTF-16 and saved back as UTF-16, and shows its note as letters. The
# save writes UTF-16LE with a byte-order mark and CR LF, and the independent
# reader reads the saved file as it reads the original. A big-endian copy
# without a byte-order mark loads the same.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_samples
sample=$E2E_SAMPLES/gedcom551-char_utf16le-2.ged
cp "$sample" "$E2E_DIR/wide.ged"

e2e_start "$E2E_DIR"
e2e_load wide.ged
e2e_wait_row 4 "0 HEAD"
e2e_wait_row 24 "UTF-16 file: shown as UTF-8, saved back as UTF-16"
e2e_wait_row 25 "[ UTF-16 ]"  # the bottom line names the set
e2e_wait_for "1 NOTE UTF-16LE with BOM: ¶ ☺"
e2e_end_edit_session
e2e_save_over wide
[ "$(head -c 2 "$E2E_DIR/wide.ged" | od -An -tx1 | tr -d ' ')" = "fffe" ] \
  || e2e_fail "the saved file should begin with the UTF-16LE byte-order mark"
cmp -s "$sample" "$E2E_DIR/wide.ged" || e2e_fail "the saved file should be the UTF-16 file read, byte for byte"
e2e_reader_compare "$sample" "$E2E_DIR/wide.ged"

# Big-endian without a byte-order mark.
iconv -f UTF-16LE -t UTF-16BE "$sample" | tail -c +3 >"$E2E_DIR/big.ged"
cp "$E2E_DIR/big.ged" "$E2E_DIR/big.orig"
e2e_load big.ged
e2e_wait_row 4 "0 HEAD"
e2e_wait_for "1 NOTE UTF-16LE with BOM: ¶ ☺"
e2e_end_edit_session
e2e_save_over big
cmp -s "$E2E_DIR/big.orig" "$E2E_DIR/big.ged" || e2e_fail "the big-endian file should be saved back as read"
e2e_leave_program
e2e_pass
