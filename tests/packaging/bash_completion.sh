# The bash completion (packaging/pelorin.bash-completion) on the program of
# this build: options from its --help, .ged files of any case and folders for
# a file, "-" after --check, "--check=FILE" split at '=' as bash splits it.
# The completion function is called as bash calls it (COMP_WORDS, COMP_CWORD)
# and, once, in an interactive bash in tmux: "pelorin --ch" and Tab.
# Run as: bash bash_completion.sh <source-dir> <build-dir>
set -euo pipefail
src=$(readlink -f "$1")
build=$(readlink -f "$2")
completion=$src/packaging/pelorin.bash-completion
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-completion.XXXXXX")
trap 'tmux -L "pelorin-completion-$$" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/bin" "$scratch/work/folder" "$scratch/work/sub dir"
ln -s "$build/pelorin" "$scratch/bin/pelorin"
cd "$scratch/work"
touch a.ged B.GED c.Ged "my family.ged" notes.txt ged folder/x.ged
export PATH="$scratch/bin:$PATH"

# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p pelorin) == *"-F _pelorin"* ]] || fail "no completion registered for pelorin"

# offers WORD... : EXPECTED...: completing the last WORD offers EXPECTED (any order).
offers() {
  local words=() expected=()
  while [ "$1" != : ]; do words+=("$1"); shift; done
  shift
  expected=("$@")
  COMP_WORDS=(pelorin "${words[@]}") COMP_CWORD=${#words[@]}
  _pelorin
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  want=$(printf '%s\n' "${expected[@]}" | sort)
  [ "$got" = "$want" ] || fail "pelorin ${words[*]}<Tab> offers:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}
files=(a.ged B.GED c.Ged "my family.ged" folder "sub dir")
offers --ch : --check
offers --v : --version
offers - : -h --help --version --check
offers "" : "${files[@]}"
offers m : "my family.ged"
offers fo : folder
offers folder/ : folder/x.ged
offers --check "" : "${files[@]}"
offers --check - : -
offers --check = "" : "${files[@]}"
offers --check = B : B.GED
offers --check=c : --check=c.Ged
touch -- -x.ged
offers -- - : -x.ged
offers -- "" : "${files[@]}" -x.ged
offers a.ged : a.ged
offers --version : --version

# The real thing: an interactive bash, the completion sourced, Tab typed.
if command -v tmux >/dev/null; then
  sock="pelorin-completion-$$"
  tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 10 \
    "env PATH='$PATH' PS1='$ ' bash --norc --noprofile"
  tmux -L "$sock" send-keys "source '$completion'" Enter "pelorin --ch" Tab
  for _ in $(seq 100); do
    tmux -L "$sock" capture-pane -p | grep -qx '\$ pelorin --check *' && break
    sleep 0.1
  done
  tmux -L "$sock" capture-pane -p | grep -qx '\$ pelorin --check *' ||
    fail "Tab in bash: $(tmux -L "$sock" capture-pane -p)"
fi
echo "PASS (bash_completion)"
