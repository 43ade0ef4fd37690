// --version, --help and --check: answers for a sysop, on standard output.
#include "door/command_line.h"

#include <cstdio>
#include <cstring>

#include "node_check.h"
#include "zm_version.h"

namespace door {

namespace {

// Printed as an argument to %s, not as the format itself, because the text holds %C, %R and %f,
// which printf would otherwise take as conversions.
constexpr const char kUsage[] =
    "usage: zm            run the door for the caller the drop file names\n"
    "       zm --check    check this node's set-up as a run would find it; writes nothing\n"
    "       zm --help     this text\n"
    "       zm --version  the door's name and version\n"
    "Other arguments are ignored: the door reads no command line.\n"
    "\n"
    "Reads zm3.cfg (four lines a board: name, phone, address, file-list path) and the boards'\n"
    "file lists from the current directory; the drop file (the first of DORINFO1.DEF, chain.txt,\n"
    "sfdoors.dat, door.sys, callinfo.bbs, door32.sys, then EXITINFO.BBS) from the drop-file\n"
    "directory, or the one file DOOR_DROP_FILE names. Writes the drop file back (chain.txt,\n"
    "sfdoors.dat, door.sys, EXITINFO.BBS) and appends errors to ZMERROR.DAT in the current\n"
    "directory.\n"
    "\n"
    "  DOOR_LINE      the caller's line: stdio (default), fd:N, tcp:HOST:PORT, unix:PATH or a\n"
    "                 serial device; options after commas: telnet, clocal, utf8\n"
    "  DOOR_CONSOLE   the sysop's screen: tty, none, a terminal device or listen:PATH (zm-attach)\n"
    "  DOOR_DROP_DIR  the drop-file directory, at most 59 characters (default: current directory)\n"
    "  DOOR_DROP_FILE the drop file itself, read and written back alone (a BBS's %C, %R or %f)\n"
    "  DOOR_DRIVE_x   the Linux directory that DOS drive letter x stands for (DOOR_DRIVE_C=/srv/bbs)\n"
    "\n"
    "Errorlevels: 0 the caller quit (or start-up failed), 1 carrier lost or zm3.cfg missing,\n"
    "2 the sysop hung up or locked the caller out, 3 time used up, 4 inactivity, 5 back to the\n"
    "BBS, 90 91 92 DOOR_LINE, DOOR_CONSOLE or a DOOR_DRIVE_x cannot be used.\n"
    "zm --check exits 0 when a run would start cleanly, 1 when it lists problems.\n"
    "\n"
    "More in man zm and man zm-attach.\n";

}  // namespace

// ZM_VERSION has to be a string literal: the compiler joins it to the name in front, so the
// returned text lasts for the whole run and the caller frees nothing.
const char* version_text() {
    return "Zelko - Marva " ZM_VERSION;
}

// main exits with any result of 0 or more and starts the door on a negative one, so an answered
// option must never yield a negative code.
int answer_command_line(int argc, char** argv) {
    // Without an argument argv[1] is no string to compare, so this test has to come first.
    if (argc < 2) return -1;
    const char* first = argv[1];
    // The match is exact and case-sensitive: "--version x" is answered, while "x --version" and
    // "--VERSION" fall through to -1.
    if (std::strcmp(first, "--version") == 0) {
        std::printf("%s\n", version_text());
        return 0;
    }
    if (std::strcmp(first, "--help") == 0) {
        std::printf("%s, a file-list search door for BBSes\n\n%s", version_text(), kUsage);
        return 0;
    }
    // The check's own result becomes the exit code, 0 or 1 as the usage text promises.
    if (std::strcmp(first, "--check") == 0) return check_node();
    return -1;
}

}  // namespace door
