# The document's own characters in a real terminal. A UTF-8 sample shows its
# names and places as letters (not as PC glyphs of their bytes), and its set
# on the bottom line. "Jürgen Groß" typed into a name of a UTF-8 file is saved
# as valid UTF-8 holding that name; every other line comes back byte for
# byte, and the independent reader reads both files alike but for that name.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_samples
cp "$E2E_SAMPLES/EnglishTudorRoyalFamily.ged" "$E2E_DIR/tudor.ged"

e2e_start "$E2E_DIR"
e2e_load tudor.ged
e2e_wait_row 4 "0 HEAD"
e2e_wait_row 25 "[ UTF-8 ]"  # the bottom line names the set
e2e_keys F5
e2e_wait_for "GoTo structure"
e2e_type "I15"
e2e_keys Enter
e2e_wait_row 4 "0 @I15@ INDI"
e2e_wait_row 16 "1 NAME Catarina /De Aragão/"
e2e_wait_row 17 "2 GIVN Catarina"
e2e_wait_row 18 "2 SURN De Aragão"
e2e_end_edit_session

# Typing into a small UTF-8 file of our own.
printf '0 HEAD\r\n1 CHAR UTF-8\r\n0 @I1@ INDI\r\n1 NAME Hans /Meyer/\r\n1 NOTE Scotland\xe2\x80\x99s (1078?\xe2\x80\x931141)\r\n0 TRLR\r\n' \
  >"$E2E_DIR/names.ged"
cp "$E2E_DIR/names.ged" "$E2E_DIR/original.ged"
e2e_load names.ged
e2e_wait_row 4 "0 HEAD"
e2e_keys PageDown
e2e_wait_row 4 "0 @I1@ INDI"
e2e_wait_row 6 "1 NOTE Scotland’s (1078?–1141)"
e2e_keys Down Home
for _ in $(seq 1 7); do e2e_keys Right; done
for _ in $(seq 1 4); do e2e_keys Delete; done
e2e_type "Jürgen Groß"
e2e_keys Enter
e2e_wait_row 5 "1 NAME Jürgen Groß /Meyer/"
e2e_wait_cursor 6
e2e_end_edit_session
e2e_save_over names
iconv -f UTF-8 -t UTF-8 "$E2E_DIR/names.ged" >/dev/null || e2e_fail "the saved file is no valid UTF-8"
grep -q $'^1 NAME J\xc3\xbcrgen Gro\xc3\x9f /Meyer/\r$' "$E2E_DIR/names.ged" \
  || e2e_fail "the saved name should be UTF-8: $(grep NAME "$E2E_DIR/names.ged" | od -c | head -3)"
# Every other line byte for byte.
diff <(grep -v "^1 NAME" "$E2E_DIR/original.ged") <(grep -v "^1 NAME" "$E2E_DIR/names.ged") \
  || e2e_fail "lines nobody edited changed"
sed 's/^1 NAME Hans \/Meyer\//1 NAME Jürgen Groß \/Meyer\//' "$E2E_DIR/original.ged" >"$E2E_DIR/expected.ged"
e2e_reader_compare "$E2E_DIR/expected.ged" "$E2E_DIR/names.ged"
e2e_leave_program
e2e_pass
