#!/usr/bin/env bash
# Drives the full-screen interface of qlx_deploy in a private tmux server:
# keys go in with send-keys, the screen comes back with capture-pane.
# Usage: text_interface_test.sh <path to the built qlx_deploy>
set -u
export LC_ALL=C.UTF-8  # ${line:column:1} below counts characters, not bytes

tool_binary=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qlx-deploy-tui-XXXXXX")
socket="qlx-deploy-tui-$$"

cleanup() {
  if [[ -n ${deadline_pid:-} ]]; then
    pkill -P "$deadline_pid" >/dev/null 2>&1  # its sleep
    kill "$deadline_pid" >/dev/null 2>&1
  fi
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# Give up well before ctest's own time limit, which would kill this script
# without running the cleanup and leave the tmux server behind.
deadline_pid=""
( sleep 100 && kill -TERM $$ ) >/dev/null 2>&1 &
deadline_pid=$!

# A package folder of our own: the tool finds its files beside itself.
mkdir -p "$work/tool/files/x64/unicode/qlx_md" "$work/app" "$work/home" "$work/browse/gone"
cp "$tool_binary" "$work/tool/qlx_deploy"
echo "driver" >"$work/tool/files/x64/unicode/qlx_md.so"
echo "client" >"$work/tool/files/x64/unicode/qlx_md/libclient.so"

fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  tmux -L "$socket" capture-pane -p -t tui 2>/dev/null
  echo "----------------"
  # One failure leaves the screen in an unknown state: later steps would only wait in vain.
  exit 1
}

# char_at <row> <column>: the character at a 0-based place of the screen.
char_at() {
  local line
  line=$(tmux -L "$socket" capture-pane -p -t tui | sed -n "$(($1 + 1))p")
  printf '%s' "${line:$2:1}"
}

# expect_popup_frame <screen width> <screen height>: a pop-up takes the middle
# six eighths of the screen; its border must be whole there, with the text
# inside it.
expect_popup_frame() {
  local left=$(($1 / 8)) right=$(($1 / 8 + $1 * 6 / 8 - 1)) top=$(($2 / 8 + 1)) bottom=$(($2 / 8 + $2 * 6 / 8 - 1))
  local row
  [[ $(char_at "$top" "$left") == "┌" && $(char_at "$top" "$right") == "┐" ]] || fail "pop-up top border not at $top"
  [[ $(char_at "$bottom" "$left") == "└" && $(char_at "$bottom" "$right") == "┘" ]] || fail "pop-up bottom border not at $bottom"
  for ((row = top + 1; row < bottom; row++)); do
    [[ $(char_at "$row" "$left") == "│" && $(char_at "$row" "$right") == "│" ]] || fail "pop-up side border broken in row $row"
  done
}

# start <arguments...>: runs the tool in a fresh 120x40 session; the shell
# prints the exit status when the tool ends.
start() {
  tmux -L "$socket" kill-session -t tui >/dev/null 2>&1
  # Killing the last session ends the tmux server; a new session asked for
  # while it is still going down meets a server that exits under it. Asked
  # again, it starts a server of its own.
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    tmux -L "$socket" -f /dev/null new-session -d -s tui -x 120 -y 40 \
      -e TERM=xterm-256color -e LANG=C.UTF-8 -e HOME="$work/home" -e XDG_CONFIG_HOME="$work/home" \
      -e DISPLAY= -e CI= \
      "cd '$work' && '$work/tool/qlx_deploy' $*; echo \"EXITED \$?\"; sleep 120" 2>/dev/null && break
    sleep 0.2
  done
  tmux -L "$socket" has-session -t tui 2>/dev/null || fail "no tmux session for the tool"
  tmux -L "$socket" set-option -g set-clipboard on >/dev/null
}

# keys <key...>: presses keys one by one at a brisk human pace.
keys() {
  local key
  for key in "$@"; do
    tmux -L "$socket" send-keys -t tui "$key"
    sleep 0.05
  done
}

# type_text <text>: types text literally.
type_text() { tmux -L "$socket" send-keys -t tui -l "$1"; }

# wait_for <text> [seconds]: polls the screen until the text shows.
wait_for() {
  local deadline=$((SECONDS + ${2:-10}))
  while ((SECONDS < deadline)); do
    tmux -L "$socket" capture-pane -p -t tui 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "\"$1\" did not appear"
  return 1
}

# wait_gone <text>: polls until the text has left the screen.
wait_gone() {
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    tmux -L "$socket" capture-pane -p -t tui 2>/dev/null | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "\"$1\" stayed on the screen"
  return 1
}

main_page() {
  wait_for "PRESS ENTER TO CONTINUE" && keys Enter && wait_for "KEYBINDINGS"
}

# ---- Session 0: the edition from the options, typed paths, resizing, Escape ----
start -edition unicode
main_page
# The drop-down and the details agree on the edition given as an option.
wait_for "Edition:  Unicode" && wait_for "Edition: unicode"

# No log yet is a normal state.
keys F5 && wait_for "No deployments yet." && wait_for "Enter or Esc: Close"
keys Escape && wait_gone "No deployments yet."

# Only a regular file is a log: a folder or a FIFO is reported at once.
mkdir "$work/tool/qlx_deployment.log"
keys F5 && wait_for "Unable to load log file: Is a directory"
keys Enter && wait_gone "OOPS!"
rmdir "$work/tool/qlx_deployment.log" && mkfifo "$work/tool/qlx_deployment.log"
keys F5 && wait_for "Unable to load log file: not a regular file"
keys Enter && wait_gone "OOPS!"
rm "$work/tool/qlx_deployment.log"

# A typed path that does not exist is reported, not dropped.
mkdir -p "$work/typed"
keys Down Enter && wait_for "Confirm"
keys Tab
type_text "$work/nowhere"
keys Tab Enter
wait_for "ERROR: path does not exist: $work/nowhere"
keys Enter && wait_gone "OOPS!"
# A path typed and confirmed without Enter is the one taken.
keys Tab Tab Enter Tab Tab   # Confirm -> Cancel -> Reset (clears the field) -> tree -> path field
type_text "$work/typed"
keys Tab Enter
wait_gone "Confirm"
wait_for "Target Path: $work/typed"

# A pop-up open during a resize moves with its frame and its text.
keys F1 && wait_for "64 bit) only!"
expect_popup_frame 120 40
tmux -L "$socket" resize-window -t tui -x 100 -y 30
sleep 0.5
wait_for "64 bit) only!"
expect_popup_frame 100 30
[[ $(tmux -L "$socket" capture-pane -p -t tui | grep -F "64 bit) only!") == *"│ This deployment tool is for x64 (64 bit) only!"* ]] ||
  fail "the help text is not inside the pop-up's frame"
keys Escape && wait_gone "64 bit) only!"

# Too small a screen says so, and the page comes back when it grows.
tmux -L "$socket" resize-window -t tui -x 50 -y 15
wait_for "Terminal too small (needs 60×23)"
tmux -L "$socket" resize-window -t tui -x 100 -y 30
wait_for "Quit" && wait_gone "Terminal too small"

# A pop-up open while the terminal is too small is back when it grows, and
# still answers the keys. (The pop-up covers the too-small message.)
through_too_small() {
  tmux -L "$socket" resize-window -t tui -x 59 -y 30
  sleep 0.5
  tmux -L "$socket" resize-window -t tui -x 100 -y 30
  sleep 0.5
}
keys F5 && wait_for "No deployments yet."
through_too_small
wait_for "No deployments yet." && expect_popup_frame 100 30
keys Escape && wait_gone "No deployments yet."
keys F1 && wait_for "64 bit) only!"
through_too_small
wait_for "64 bit) only!" && expect_popup_frame 100 30
keys Escape && wait_gone "64 bit) only!"
keys Tab Enter && wait_for "-------------------------------------"
through_too_small
wait_for "-------------------------------------" && expect_popup_frame 100 30
keys Escape && wait_gone "-------------------------------------"
[[ ! -e $work/typed/qlx_md.so ]] || fail "cancelling the deployment deployed"
wait_for "KEYBINDINGS"

# Escape on the main page offers to quit; Escape again stays, Enter quits.
keys Escape && wait_for "Leave the deployment tool without deploying?"
keys Escape && wait_gone "Leave the deployment tool"
wait_for "KEYBINDINGS"
keys Escape && wait_for "Leave the deployment tool without deploying?"
keys Enter
wait_for "EXITED 0"
[[ ! -e $work/tool/qlx_deployment.log ]] || fail "quitting wrote a log entry"

# ---- Session 1: errors, log, help, browser, automate, deploy ----
printf 'Jan  1 00:00:00\n seeded entry\n' >"$work/tool/qlx_deployment.log"
start
main_page

# The blank edition is refused.
keys Enter && wait_for "Choose" && keys Enter
wait_for "ERROR: edition must be classic or unicode"
keys Enter && wait_gone "OOPS!"

# Unicode is accepted and shown in the details.
keys Enter && wait_for "Choose" && keys Down Enter
wait_for "Edition: unicode"

# Deploy before a target.
keys Tab Enter
wait_for "Target path was not set"
keys Enter && wait_gone "OOPS!"

# Log (the arrows move along the actions: Automate, Help, Log).
keys Right Right Right Enter
wait_for "Deployment Log" && wait_for "seeded entry"
keys Escape && wait_gone "seeded entry"

# Help with F1.
keys F1
wait_for "This deployment tool is for x64 (64 bit) only!"
keys Escape && wait_gone "64 bit) only!"

# The browser: a folder that vanishes before it is opened gives the error
# pop-up and the browser stays open.
keys Tab Down Enter
wait_for "Confirm"
keys Tab
type_text "$work/browse"
keys Enter
wait_for "+ gone"
rmdir "$work/browse/gone"
keys Tab Tab Tab Tab Down Enter
wait_for "ERROR: filesystem error"
keys Enter && wait_gone "OOPS!"
wait_for "Confirm"

# Reset clears the chosen path; typing the target's path and confirming sets it.
keys Tab Tab Tab Tab Enter   # tree -> path -> Confirm -> Cancel -> Reset
wait_gone "+ gone"
keys Tab Tab
type_text "$work/app"
keys Enter Tab Enter
wait_gone "Confirm"
wait_for "Target Path: $work/app"

# Automate shows the command and puts it on the clipboard.
keys Tab Right Enter
wait_for "copied to your clipboard"
# The tool is not on PATH, so the command names it by the path it was started from.
wait_for "$work/tool/qlx_deploy -edition unicode -target"  # the path wraps to the next line
clipboard=$(tmux -L "$socket" show-buffer 2>/dev/null)
[[ $clipboard == "$work/tool/qlx_deploy -edition unicode -target $work/app" ]] || fail "clipboard holds \"$clipboard\""
keys Enter && wait_gone "copied to your clipboard"

# Deploy with confirmation copies, logs and ends the program.
keys Left Enter
wait_for "-------------------------------------"
keys Enter
wait_for "EXITED 0"
[[ -f $work/app/qlx_md.so && -f $work/app/qlx_md/libclient.so ]] || fail "files were not deployed"
grep -qF "NEW DEPLOY -- Version: 17 | Edition: unicode | Platform: x64 | Target Path: $work/app" \
  "$work/tool/qlx_deployment.log" || fail "no log entry for the deployment"

# ---- Session 2: Quit ends the program ----
start
main_page
keys Tab Left Enter   # Left from Deploy wraps round to Quit
wait_for "EXITED 0"

# ---- Session 3: Ctrl+C ends it from a pop-up too ----
start
main_page
keys F1 && wait_for "64 bit) only!"
keys C-c
wait_for "EXITED 0"
# ... also after the terminal was too small while it was open.
start
main_page
keys F1 && wait_for "64 bit) only!"
tmux -L "$socket" resize-window -t tui -x 59 -y 30
sleep 0.5
tmux -L "$socket" resize-window -t tui -x 120 -y 40
sleep 0.5
keys C-c
wait_for "EXITED 0"

# ---- Session 4: a folder name with control characters shows escaped everywhere ----
mkdir -p "$work/odd/evil"$'\n'"line"$'\e'"[7m"
start -edition unicode
main_page
keys Down Enter && wait_for "Confirm"
keys Tab
type_text "$work/odd"
keys Enter && wait_for 'evil\nline\x1b[7m'
keys Tab Tab Tab Tab Down Enter   # path -> Confirm -> Cancel -> Reset -> tree, then its one folder
wait_for "$work/odd/evil\nline\x1b[7m"   # in the Path field
expect_popup_frame 120 40
keys Tab Tab Enter && wait_gone "Confirm"
wait_for "Target Path: $work/odd/evil\nline\x1b[7m"
keys Tab Enter && wait_for "-------------------------------------"
wait_for "Target Path: $work/odd/evil\nline\x1b[7m" && expect_popup_frame 120 40
keys Enter
wait_for "EXITED 0"
wait_for "Deployed the unicode edition to $work/odd/evil\nline\x1b[7m"
# Two entries of two lines from session 1 and this one, on one line too.
[[ $(wc -l <"$work/tool/qlx_deployment.log") == 6 ]] || fail "a log entry spans more than two lines"
[[ $(tail -n 1 "$work/tool/qlx_deployment.log") == *"Target Path: $work/odd/evil\nline\x1b[7m" ]] ||
  fail "the log entry does not name the folder escaped"

echo "text interface: all checks passed"
