#!/bin/sh
# Trying the door from a telnet client: socat listens on a local port and starts one door per
# connection, with the connection on the door's standard input and output. The door asks the
# client for character mode and echoes what is typed itself.
#
# Usage: telnet-socat.sh NODE-DIR [PORT]      then, in another terminal: telnet 127.0.0.1 PORT
#
# NODE-DIR holds the drop file of a remote call (a DORINFO1.DEF naming COM1 at 38400, say),
# zm3.cfg and the file lists. Every connection shares that directory, which is fine for a try;
# a BBS gives each node its own. The sysop's console of each door is served on
# NODE-DIR/zm-console.sock: zm-attach NODE-DIR/zm-console.sock shows it.
# ZM names the door program (default: zm on the PATH).
set -eu
node=${1:?usage: telnet-socat.sh NODE-DIR [PORT]}
port=${2:-2323}
zm=$(command -v "${ZM:-zm}") || { echo "telnet-socat.sh: no ${ZM:-zm} program found" >&2; exit 1; }
cd "$node"
echo "telnet 127.0.0.1 $port to call the door; Ctrl-C here stops listening"
DOOR_LINE=stdio,telnet DOOR_DROP_DIR=$PWD exec socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$zm"
