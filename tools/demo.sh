#!/usr/bin/env bash
# Runs the door in this terminal on a copy of the demo node (demo/node: 25 boards, so the chooser
# shows two pages, FILES.BBS-style lists and one list missing on purpose), as a local log-on:
# its drop file is made to name COM0 at speed 0, and ANSI is on.
# Usage: tools/demo.sh PATH-TO-ZM [NODE-DIR]
set -euo pipefail
zm=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
node=${2:-$(dirname "$zm")/demo-node}
errors=$node/zm-stderr.log

rm -rf "$node"
mkdir -p "$node"
cp -R "$root/demo/node/." "$node/"
# DORINFO1.DEF lines 4 and 5: COM0 and 0 baud make a local log-on (the shipped node is a call).
sed -i '4s/.*/COM0\r/;5s/.*/0 BAUD,N,8,1\r/' "$node/DORINFO1.DEF"

# What the demo shows, said before the door's first screen covers it and again after it ends.
hints() {
  cat <<EOF
demo node: $node
  A local log-on: you are the caller and the sysop at once, at one keyboard, so the sysop's keys
  apply too: cursor up and down give the caller a minute more or less, F9 shows the sysop's keys.
  The other cursor keys are the caller's: Left and Right (or < >) move the menu bar, and Home,
  End, PgUp, PgDn, Insert and Delete reach the door as a caller's would.
  Menu keys: ENTER takes, S search, C choose lists, R reset, H help, Q quit.
  The board "New Uploads Only" has no list, on purpose: a search reports it and goes on.
  The door's standard-error lines go to $errors.
EOF
}
hints
if [ -t 0 ] && [ -t 1 ]; then
  read -r -p "Press Enter to start the door. " _ || true
fi
cd "$node"
status=0
DOOR_CONSOLE=tty "$zm" 2>"$errors" || status=$?
echo
echo "zm ended with errorlevel $status"
if [ -s "$errors" ]; then
  echo "its standard-error lines ($(wc -l <"$errors")), in $errors:"
  head -n 5 "$errors" | sed 's/^/  /'
fi
hints
