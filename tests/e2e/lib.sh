# Helpers for the end-to-end tests: run pelorin in a headless tmux pane of
# 80x25, type into it, read the screen back, and clean up afterwards.
#
# A test script is run as `bash script.sh <path-to-pelorin> <source-dir>` and
# starts like this:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$@"                 # temp dir, own tmux socket, cleanup trap
#   cp "$E2E_SRC/demo/harwood.ged" "$E2E_DIR/"
#   e2e_start "$E2E_DIR"          # pelorin runs with $E2E_DIR as its start directory
#   e2e_wait_for "GedCom File Editor"
#   e2e_keys Enter                # tmux key names: Enter Escape F1 Down Left C-PageUp M-i ...
#   e2e_expect_row 2 "GEDCOM file"
#   e2e_leave_program             # ESC, the exit screen, exit code 0
#   e2e_pass
#
# Every tmux command goes to the test's own server (-L), so tests may run in
# parallel; the trap kills that server and removes the temp dir.

set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-10}   # seconds any single wait may take

e2e_init() {
  E2E_PELORIN=$(readlink -f "$1")
  E2E_SRC=$(readlink -f "$2")
  E2E_NAME=$(basename "${BASH_SOURCE[1]:-$0}" .sh)
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-e2e-$E2E_NAME.XXXXXX")
  E2E_SOCKET_BASE="pelorin-e2e-$E2E_NAME-$$"
  E2E_SOCKET="$E2E_SOCKET_BASE-0"
  E2E_RUNS=0
  E2E_SESSION=pelorin
  E2E_EXIT_FILE="$E2E_DIR/.exit-code"
  E2E_TTY_FILE="$E2E_DIR/.tty-after"
  E2E_DONE_MARK="--- pelorin has ended ---"
  unset TMUX TMUX_PANE
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  [ -x "$E2E_PELORIN" ] || { echo "FAIL: no program at $1"; exit 1; }
  command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
  cat >"$E2E_DIR/.tmux.conf" <<'EOF'
set -g status off
set -s escape-time 10
set -g default-terminal tmux-256color
set -g history-limit 0
EOF
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  local rc=$?
  local run
  for run in $(seq 0 "$E2E_RUNS"); do
    tmux -L "$E2E_SOCKET_BASE-$run" kill-server >/dev/null 2>&1 || true
  done
  if [ "${E2E_KEEP:-}" = 1 ]; then
    echo "kept $E2E_DIR"
  else
    rm -rf "$E2E_DIR"
  fi
  exit $rc
}

e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# e2e_start DIR [ENV=VALUE ...] [-- ARG ...]: runs pelorin in DIR inside a
# new detached session, with the arguments after "--" on its command line.
# When pelorin ends, the pane records its exit code and the tty settings,
# prints a mark and stays open, so the restored terminal can be looked at.
e2e_start() {
  local dir=$1; shift
  local runner="$E2E_DIR/.run.sh"
  local -a envs=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift && args=("$@")
  rm -f "$E2E_EXIT_FILE" "$E2E_TTY_FILE"
  # Each start gets a tmux server of its own: a server whose last session
  # was just killed is still exiting, and a new session on its socket can
  # fail with "server exited unexpectedly".
  E2E_RUNS=$((E2E_RUNS + 1))
  E2E_SOCKET="$E2E_SOCKET_BASE-$E2E_RUNS"
  {
    echo '#!/bin/bash'
    printf 'cd %q || exit 1\n' "$dir"
    printf 'env -u LINES -u COLUMNS TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8'
    local kv; for kv in "${envs[@]}"; do printf ' %q' "$kv"; done
    printf ' %q' "$E2E_PELORIN"
    for kv in "${args[@]}"; do printf ' %q' "$kv"; done
    printf '\n'
    printf 'echo $? > %q\n' "$E2E_EXIT_FILE"
    printf 'stty -a > %q 2>&1\n' "$E2E_TTY_FILE"
    printf 'echo %q\n' "$E2E_DONE_MARK"
    echo 'exec cat >/dev/null'
  } >"$runner"
  e2e_tmux -f "$E2E_DIR/.tmux.conf" new-session -d -x 80 -y 25 -s "$E2E_SESSION" "bash $runner"
}

# e2e_keys KEY...: tmux send-keys (key names or literal text).
e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
# e2e_type TEXT: types TEXT literally.
e2e_type() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; }

# The screen as 25 lines of text (trailing blanks kept with -N).
e2e_screen() { e2e_tmux capture-pane -p -N -t "$E2E_SESSION"; }
# The screen with SGR colour sequences.
e2e_screen_colours() { e2e_tmux capture-pane -p -e -N -t "$E2E_SESSION"; }
# e2e_colours_at COL ROW: the SGR colours of one cell as "FG BG" (30..37 and
# 90..97, 40..47 and 100..107; 39 and 49 for the terminal's defaults). The
# capture only sends a colour when it changes, so the state is followed from
# the top of the screen.
e2e_colours_at() {
  local want_col=$1 want_row=$2 capture line fg=39 bg=49 row=0 col i ch params p rest
  capture=$(e2e_screen_colours)
  while IFS= read -r line; do
    row=$((row + 1)); col=0; i=0
    while [ $i -lt ${#line} ]; do
      ch=${line:i:1}
      if [ "$ch" = $'\e' ] && [ "${line:i+1:1}" = "[" ]; then
        rest=${line:i+2}; params=${rest%%m*}; i=$((i + 3 + ${#params}))
        IFS=';' read -ra p <<<"${params:-0}"
        local k=0
        while [ $k -lt ${#p[@]} ]; do
          case ${p[k]} in
            0|'') fg=39; bg=49 ;;
            3[0-7]|9[0-7]|39) fg=${p[k]} ;;
            4[0-7]|10[0-7]|49) bg=${p[k]} ;;
            38|48) k=$((k + 2)) ;;
          esac
          k=$((k + 1))
        done
        continue
      fi
      col=$((col + 1))
      if [ $row -eq "$want_row" ] && [ $col -eq "$want_col" ]; then echo "$fg $bg"; return 0; fi
      i=$((i + 1))
    done
    [ $row -eq "$want_row" ] && break
  done <<<"$capture"
  echo "$fg $bg"
}

# e2e_expect_colours COL ROW "FG BG": one cell's colours (see e2e_colours_at).
# Like every expect_ helper it waits (up to E2E_TIMEOUT) for the screen to
# show it: a screen comes in several writes, and a look between two of them
# sees part of the old one.
e2e_colours_are() { [ "$(e2e_colours_at "$1" "$2")" = "$3" ]; }
e2e_expect_colours() {
  e2e_until "$E2E_TIMEOUT" e2e_colours_are "$@" ||
    e2e_fail "row $2 col $1: colours \"$(e2e_colours_at "$1" "$2")\", expected \"$3\""
}

# e2e_row N: row N (1-based) of the screen.
e2e_row() { e2e_screen | sed -n "${1}p"; }

# e2e_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (status 0) or SECONDS have passed (status 1).
e2e_until() {
  local tries=$(($1 * 20)); shift
  while [ $tries -gt 0 ]; do
    if "$@"; then return 0; fi
    sleep 0.05; tries=$((tries - 1))
  done
  return 1
}

e2e_screen_has() { e2e_screen 2>/dev/null | grep -qF -- "$1"; }
e2e_screen_lacks() { ! e2e_screen_has "$1"; }
e2e_row_has() { e2e_row "$1" 2>/dev/null | grep -qF -- "$2"; }

# e2e_wait_for TEXT [SECONDS]: waits until TEXT shows anywhere on the screen.
e2e_wait_for() {
  local limit=${2:-$E2E_TIMEOUT}
  e2e_until "$limit" e2e_screen_has "$1" || e2e_fail "\"$1\" did not show within ${limit}s"
}

# e2e_wait_gone TEXT [SECONDS]: waits until TEXT is no longer on the screen.
e2e_wait_gone() {
  local limit=${2:-$E2E_TIMEOUT}
  e2e_until "$limit" e2e_screen_lacks "$1" || e2e_fail "\"$1\" was still on the screen after ${limit}s"
}

# e2e_wait_row N TEXT [SECONDS]: waits until row N contains TEXT.
e2e_wait_row() {
  local limit=${3:-$E2E_TIMEOUT}
  e2e_until "$limit" e2e_row_has "$1" "$2" || e2e_fail "row $1 did not show \"$2\" within ${limit}s"
}

# e2e_wait_row_is N TEXT [SECONDS]: waits until row N is TEXT and nothing
# more (trailing blanks aside): a line that only grows or loses a tail is
# told apart, where e2e_wait_row would match the old line at once.
e2e_row_is() { [ "$(e2e_row "$1" 2>/dev/null | sed 's/ *$//')" = "$2" ]; }
e2e_wait_row_is() {
  local limit=${3:-$E2E_TIMEOUT}
  e2e_until "$limit" e2e_row_is "$1" "$2" || e2e_fail "row $1 is not \"$2\" after ${limit}s"
}

# e2e_expect_at COL ROW TEXT: TEXT stands on row ROW from column COL
# (1-based), waiting for it as e2e_expect_colours does.
e2e_text_at() { local line; line=$(e2e_row "$2"); printf '%s' "${line:$(($1 - 1)):$3}"; }
e2e_has_text_at() { [ "$(e2e_text_at "$1" "$2" "${#3}")" = "$3" ]; }
e2e_expect_at() {
  e2e_until "$E2E_TIMEOUT" e2e_has_text_at "$@" ||
    e2e_fail "row $2 col $1: expected \"$3\", got \"$(e2e_text_at "$1" "$2" "${#3}")\""
}

# e2e_wait_exit [SECONDS]: waits until pelorin has ended and prints its exit code.
e2e_ended() { [ -s "$E2E_EXIT_FILE" ] && e2e_screen_has "$E2E_DONE_MARK"; }
e2e_wait_exit() {
  local limit=${1:-$E2E_TIMEOUT}
  e2e_until "$limit" e2e_ended || e2e_fail "pelorin did not end within ${limit}s"
  cat "$E2E_EXIT_FILE"
}

# e2e_pane_flag NAME: a tmux pane format variable (alternate_on, keypad_flag ...).
e2e_pane_flag() { e2e_tmux display-message -p -t "$E2E_SESSION" "#{$1}"; }

# e2e_open_picker: from the main menu, Load > "GEDCOM file", until the file
# picker shows.
e2e_open_picker() {
  e2e_wait_for "ESC to exit"
  e2e_keys Enter
  e2e_wait_for "GEDCOM file"
  e2e_keys Enter
  e2e_wait_for "Choose a file"
}

# e2e_load NAME: opens the picker, types NAME (a file name or a path) and
# ENTER. What follows (the editor, an error) is the caller's to wait for.
e2e_load() {
  e2e_open_picker
  e2e_type "$1"
  e2e_keys Enter
}

# e2e_load_demo_person: loads harwood.ged and pages on to its first
# individual, "0 @I1@ INDI" on row 4.
e2e_load_demo_person() {
  e2e_load harwood.ged
  e2e_wait_row 4 "0 HEAD"
  e2e_keys PageDown PageDown
  e2e_wait_row 4 "0 @I1@ INDI"
}

# e2e_global_replace TEXT WITH: F6, Replace (the second word), the texts,
# ignore case N, ask first N, global Y. What follows (the message with the
# count of changes) is the caller's to wait for.
e2e_global_replace() {
  e2e_keys F6
  e2e_wait_for "Choose:"
  e2e_keys Tab Enter
  e2e_wait_for "Search For:"
  e2e_type "$1"
  e2e_keys Enter
  e2e_wait_for "Ignore case?"
  e2e_keys n
  e2e_wait_for "Replace with:"
  e2e_type "$2"
  e2e_keys Enter
  e2e_wait_for "Ask 1st?"
  e2e_keys n
  e2e_wait_for "Global?"
  e2e_keys y
}

# e2e_mouse BUTTON COL ROW: one X10 mouse report (TERM=tmux-256color);
# BUTTON 0 left press, 2 right press, 3 release, 35 motion; COL, ROW 1-based.
e2e_mouse() {
  e2e_tmux send-keys -t "$E2E_SESSION" -H 1b 5b 4d \
    "$(printf '%x' $((32 + $1)))" "$(printf '%x' $((32 + $2)))" "$(printf '%x' $((32 + $3)))"
}
# e2e_click COL ROW: a left press and its release.
e2e_click() { e2e_mouse 0 "$1" "$2"; e2e_mouse 3 "$1" "$2"; }

# e2e_wait_cursor ROW: waits until the cursor stands on screen row ROW (1-based).
e2e_cursor_on() { [ "$(e2e_pane_flag cursor_y)" = $(($1 - 1)) ]; }
e2e_wait_cursor() {
  e2e_until "$E2E_TIMEOUT" e2e_cursor_on "$1" ||
    e2e_fail "cursor on row $(( $(e2e_pane_flag cursor_y) + 1 )), expected row $1"
}

# e2e_save_over BASE: in the main menu, Save "GEDCOM file" over the loaded
# file, answer Y at the rewrite question, and wait until the save has
# deleted BASE.WRK.
e2e_save_over() {
  e2e_keys S
  e2e_wait_for "Save GEDCOM as"
  e2e_keys Enter
  e2e_wait_for "will be rewritten"
  e2e_keys Y
  for _ in $(seq 1 100); do [ -e "$E2E_DIR/$1.WRK" ] || break; sleep 0.1; done
  [ ! -e "$E2E_DIR/$1.WRK" ] || e2e_fail "the save should delete the work file"
}

# e2e_end_edit_session: ESC and Y in the editor, back in the main menu.
e2e_end_edit_session() {
  e2e_keys Escape
  e2e_wait_for "End edit session?"
  e2e_keys Y
  e2e_wait_for "ESC to exit"
}

# e2e_leave_program: ESC in the main menu, a key at the exit screen, and
# pelorin must end with exit code 0.
e2e_leave_program() {
  local code
  e2e_keys Escape
  e2e_wait_for "< Press any key >"
  e2e_keys Space
  code=$(e2e_wait_exit)
  [ "$code" = 0 ] || e2e_fail "exit code $code"
}

# e2e_pelorin_pid: the process id of the pelorin running in the pane.
e2e_pelorin_pid() { pgrep -P "$(e2e_pane_flag pane_pid)" -x pelorin || true; }

# e2e_wait_idle: waits until pelorin has read every key sent to it and waits
# for the next one: blocked in poll or select (not in a pause, whose keys it
# throws away afterwards) with nothing unread on its terminal, seen twice a
# tenth of a second apart (an ESC waits a moment in poll for a key behind it).
e2e_idle_now() {
  local pid wchan unread
  pid=$(e2e_pelorin_pid)
  [ -n "$pid" ] || return 1
  wchan=$(cat "/proc/$pid/wchan" 2>/dev/null) || return 1
  case $wchan in *poll*|*select*) ;; *) return 1 ;; esac
  # FIONREAD (0x541B): the bytes waiting in the terminal's input queue.
  unread=$(perl -MFcntl -e 'sysopen(my $t, $ARGV[0], O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 1;
    my $n = pack("i", 0); ioctl($t, 0x541B, $n) or exit 1; print unpack("i", $n)' \
    "$(e2e_pane_flag pane_tty)") || return 1
  [ "$unread" = 0 ]
}
e2e_idle() { e2e_idle_now && sleep 0.1 && e2e_idle_now; }
e2e_wait_idle() { e2e_until "$E2E_TIMEOUT" e2e_idle || e2e_fail "pelorin did not come to wait for a key"; }

# e2e_expect_terminal_restored: after pelorin ended, the pane is off the
# alternate screen, keypad and mouse modes are off, the tty is cooked again
# and the cursor is visible.
e2e_expect_terminal_restored() {
  local flag
  for flag in alternate_on keypad_flag keypad_cursor_flag mouse_any_flag; do
    [ "$(e2e_pane_flag $flag)" = 0 ] || e2e_fail "pane flag $flag still on after exit"
  done
  [ "$(e2e_pane_flag cursor_flag)" = 1 ] || e2e_fail "cursor still hidden after exit"
  local opt
  for opt in icanon echo isig icrnl; do
    grep -qE "(^| )$opt( |$)" "$E2E_TTY_FILE" || e2e_fail "tty setting $opt not restored: $(cat "$E2E_TTY_FILE")"
  done
}

e2e_fail() {
  echo "FAIL ($E2E_NAME): $*" >&2
  echo "---- screen ----" >&2
  e2e_screen >&2 2>/dev/null || true
  echo "----------------" >&2
  exit 1
}

e2e_pass() { echo "PASS ($E2E_NAME)"; }

# e2e_skip REASON: the test cannot run here; ctest reports it as skipped
# (exit code 77).
e2e_skip() { echo "SKIP ($E2E_NAME): $*"; exit 77; }

# e2e_samples: sets E2E_SAMPLES to the corpus of real GEDCOM files
# ($PELORIN_SAMPLES_DIR, else ../shared/gedcom-samples beside the source
# tree). Without it the test is skipped; where PELORIN_SAMPLES_DIR names a
# folder (CI) that is missing, it fails.
e2e_samples() {
  E2E_SAMPLES=${PELORIN_SAMPLES_DIR:-$E2E_SRC/../shared/gedcom-samples}
  [ -d "$E2E_SAMPLES" ] && return 0
  [ -n "${PELORIN_SAMPLES_DIR:-}" ] && e2e_fail "PELORIN_SAMPLES_DIR=$PELORIN_SAMPLES_DIR is no folder"
  e2e_skip "no corpus of GEDCOM samples at $E2E_SAMPLES (set PELORIN_SAMPLES_DIR to name one)"
}

# e2e_reader_compare [OPTIONS] ORIGINAL SAVED: reads both files with the
# independent GEDCOM reader (tests/support/gedcom_reader_compare) and fails
# the test with its report when the trees differ. Skips the test when node or
# the reader is not installed (fails where PELORIN_GEDCOM_READER_DIR is set).
# Returns 3 (without failing) when the reader rejects ORIGINAL.
e2e_reader_compare() {
  if ! command -v node >/dev/null; then
    [ -n "${PELORIN_GEDCOM_READER_DIR:-}" ] && e2e_fail "node is not installed"
    e2e_skip "node is not installed: the independent GEDCOM reader cannot run"
  fi
  local out rc=0
  out=$(node "$E2E_SRC/tests/support/gedcom_reader_compare" "$@" 2>&1) || rc=$?
  case $rc in
    0) return 0 ;;
    3) echo "$out"; return 3 ;;
    77) e2e_skip "$out" ;;
    *) e2e_fail "the GEDCOM reader reads ${*: -2:1} and ${*: -1} differently:
$out" ;;
  esac
}
