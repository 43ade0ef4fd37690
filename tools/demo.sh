#!/usr/bin/env bash
# Runs the door in this terminal on a demo node: a local log-on with ANSI on, 25 boards (the
# chooser shows two pages), FILES.BBS-style lists and one list that is missing on purpose.
# Usage: tools/demo.sh PATH-TO-ZM [NODE-DIR]
set -euo pipefail
zm=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
node=${2:-$(dirname "$zm")/demo-node}

rm -rf "$node"
mkdir -p "$node/LISTS"
cp "$root"/demo/lists/* "$node/LISTS/"

# DORINFO1.DEF: COM0 and speed 0 make a local log-on; line 10 (1) turns ANSI on.
printf '%s\r\n' "DEMO NODE BBS" "PAT" "SYSOP" "COM0" "0 BAUD,N,8,1" " 0" "DEMO" "CALLER" \
  "Springfield, IL" "1" "100" "60" >"$node/DORINFO1.DEF"

# zm3.cfg: name, phone, address, list path; four lines a board. Paths use DOS names.
boards=(
  "Night Owl BBS|1-217-555-0101|Springfield, IL|LISTS\\UTILS.BBS"
  "The Toolbox|1-312-555-0144|Chicago, IL|LISTS\\CPMZNODE.DIR"
  "Fog City Online|1-415-555-0199|San Francisco, CA|lists\\fogstart.bbs"
  "Hackers Library|7-095-555-0123|Moscow, RU|LISTS\\HACKDOCS.BBS"
  "Game Keep|1-612-555-0110|Minneapolis, MN|LISTS\\GAMES.BBS"
  "Modem Junction|1-404-555-0177|Atlanta, GA|LISTS\\COMMS.BBS"
  "New Uploads Only|1-303-555-0160|Denver, CO|LISTS\\NEWFILES.BBS"
  "Prairie Link|1-402-555-0111|Omaha, NE|LISTS\\UTILS.BBS"
  "Lakeside Exchange|1-216-555-0122|Cleveland, OH|LISTS\\GAMES.BBS"
  "The Outpost|1-907-555-0133|Anchorage, AK|LISTS\\COMMS.BBS"
  "Harbor Lights|1-207-555-0144|Portland, ME|LISTS\\FOGSTART.BBS"
  "Desert Wind|1-602-555-0155|Phoenix, AZ|LISTS\\UTILS.BBS"
  "Blue Ridge Data|1-540-555-0166|Roanoke, VA|LISTS\\CPMZNODE.DIR"
  "Bayou Board|1-504-555-0177|New Orleans, LA|LISTS\\GAMES.BBS"
  "Cornfield Central|1-515-555-0188|Des Moines, IA|LISTS\\COMMS.BBS"
  "Rainy Day BBS|1-206-555-0199|Seattle, WA|LISTS\\HACKDOCS.BBS"
  "Steel Town Net|1-412-555-0100|Pittsburgh, PA|LISTS\\UTILS.BBS"
  "Lone Star Files|1-512-555-0112|Austin, TX|LISTS\\GAMES.BBS"
  "Capitol Access|1-202-555-0123|Washington, DC|LISTS\\COMMS.BBS"
  "Motor City Link|1-313-555-0134|Detroit, MI|LISTS\\CPMZNODE.DIR"
  "Gateway West|1-314-555-0145|St. Louis, MO|LISTS\\FOGSTART.BBS"
  "Sunshine Systems|1-305-555-0156|Miami, FL|LISTS\\UTILS.BBS"
  "Mountain Echo|1-801-555-0167|Salt Lake City, UT|LISTS\\GAMES.BBS"
  "Big Sky Board|1-406-555-0178|Billings, MT|LISTS\\COMMS.BBS"
  "Last Stop BBS|1-808-555-0189|Honolulu, HI|LISTS\\HACKDOCS.BBS"
)
{
  printf '; zm3.cfg for the demo node: board name, phone, address, file-list path.\r\n'
  printf '; Lines starting with a semicolon and empty lines between boards are skipped.\r\n\r\n'
  for b in "${boards[@]}"; do
    IFS='|' read -r name phone address path <<<"$b"
    printf '%s\r\n' "$name" "$phone" "$address" "$path"
  done
} >"$node/zm3.cfg"

echo "demo node: $node (the board 'New Uploads Only' has no list, on purpose)"
echo "keys: < > move, ENTER takes, S search, C choose lists, R reset, H help, Q quit"
cd "$node"
status=0
DOOR_CONSOLE=tty DOOR_DROP_DIR="$node" "$zm" || status=$?
echo "zm ended with errorlevel $status"
