// Writing the text drop file back at shutdown: chain.txt, sfdoors.dat and both door.sys layouts.
// The new file replaces the old one in one step, so the BBS never finds it half written.
#include <algorithm>

#include "dropfile_convert.h"
#include "kit/od_sys.h"
#include "kit_globals.h"
#include "platform/trace.h"

using dropfile::Writer;

namespace {

// Rebuilds the text drop file in memory from od_control and the lines held in storestr, then swaps
// it in for the old file. od_info_type picks one layout function, which appends to a shared
// Writer, so the order of its calls is the order of lines in the file. What a storestr slot holds
// depends on the layout, so a writer has to use the slot numbers its matching reader filled. Here
// od_control is only read.
const auto& c = od_control;

void write_speed(Writer& w) {
    w.line("%lu\n", dropfile::speed_to_write());
}

void write_chain_txt(Writer& w) {
    w.line("%d\n", c.caller_usernum);
    w.text(c.ra_userhandle);
    w.text(c.user_name);
    w.text(c.caller_callsign);
    w.kept(storestr[0]);
    // An empty line 6 was read as its line end; it goes back as an empty line.
    if (c.caller_sex == '\n' || c.caller_sex == '\r' || c.caller_sex == '\0') {
        w.line("\n");
    } else {
        w.line("%c\n", c.caller_sex);
    }
    w.kept(storestr[1]);
    w.text(c.user_lastdate);
    w.line("%d\n", c.ra_screenwidth);
    w.line("%d\n", c.user_screen_length);
    w.line("%d\n", c.user_security);
    w.line("%d\n", is_sysop);
    w.line("%d\n", is_cosys);
    w.line("%d\n", c.caller_ansi);
    w.line(c.baud ? "1\n" : "0\n");
    // The limit is held in minutes but this line carries seconds: 45 minutes gives 45 * 60 = 2700,
    // written as "2700.00" after four spaces. The cast makes the argument the long that %ld needs.
    w.line("    %ld.00\n", static_cast<long>(c.caller_timelimit) * 60L);
    // Slot numbers do not follow the file's line order in this layout: slot 2 is left out here and
    // goes in after the password.
    for (int slot = 3; slot <= 5; ++slot) w.kept(storestr[slot]);
    if (c.baud) {
        write_speed(w);
    } else {
        // With a baud of 0 this line holds the text KB where a remote call has its speed; the
        // other layouts write a speed line either way.
        w.line("KB\n");
    }
    // Ports count from 0 in memory and from 1 in the file, so port 0 is written as 1.
    w.line("%d\n", c.port + 1);
    w.kept(storestr[6]);
    w.text(c.user_password);
    w.kept(storestr[2]);
    for (int slot = 7; slot <= 12; ++slot) w.kept(storestr[slot]);
}

// Any non-zero value counts as set, so a flag kept as a masked bit, such as 8, still gives TRUE.
void write_flag(Writer& w, int8_t flag) {
    w.line(flag ? "TRUE\n" : "FALSE\n");
}

void write_sfdoors_dat(Writer& w) {
    w.line("%d\n", c.caller_usernum);
    w.text(c.user_name);
    w.text(c.user_password);
    w.kept(storestr[0]);
    write_speed(w);
    w.line("%d\n", c.port + 1);
    w.line("%d\n", c.caller_timelimit);
    // Slots 13 and 14 belong between slots 0 and 1 here; putting them in numeric order would shift
    // the lines after them.
    w.kept(storestr[13]);
    w.kept(storestr[14]);
    write_flag(w, c.caller_ansi);
    w.line("%d\n", c.user_security);
    w.line("%d\n", c.user_uploads);
    w.line("%d\n", c.user_downloads);
    for (int slot = 1; slot <= 3; ++slot) w.kept(storestr[slot]);
    write_flag(w, c.ra_sysop_next);
    for (int slot = 4; slot <= 6; ++slot) w.kept(storestr[slot]);
    write_flag(w, c.ra_error_free);
    for (int slot = 7; slot <= 12; ++slot) w.kept(storestr[slot]);
    w.line("%d\n", c.user_todayk);
    w.line("%d\n", c.user_upk);
    w.line("%d\n", c.user_downk);
    w.text(c.user_homephone);
    w.text(c.user_location);
}

void write_door_sys_full(Writer& w) {
    // The port goes back as the one character it was read from, so the file stays in this layout.
    if (c.baud) {
        w.line("COM%c:\n", static_cast<char>('0' + c.port + 1));
    } else {
        // A baud of 0 decides this line alone; the value in port is not looked at.
        w.line("COM0:\n");
    }
    for (int slot = 0; slot <= 2; ++slot) w.kept(storestr[slot]);
    write_speed(w);
    for (int slot = 3; slot <= 6; ++slot) w.kept(storestr[slot]);
    w.text(c.user_name);
    w.text(c.user_location);
    w.text(c.user_homephone);
    w.text(c.user_dataphone);
    w.text(c.user_password);
    w.line("%d\n", c.user_security);
    w.line("%d\n", c.user_numcalls);
    w.text(c.user_lastdate);
    w.kept(storestr[7]);
    w.line("%d\n", c.caller_timelimit);
    w.line(c.caller_ansi ? "G\n" : "M\n");
    w.line("%d\n", c.user_screen_length);
    for (int slot = 8; slot <= 10; ++slot) w.kept(storestr[slot]);
    w.text(c.ra_subdate);
    w.line("%d\n", c.caller_usernum);
    w.line("%d\n", c.user_uploads);
    w.line("%d\n", c.user_downloads);
    w.line("%d\n", c.user_todayk);
}

// No line of this layout comes from storestr: all of them are rebuilt from od_control.
void write_door_sys_short(Writer& w) {
    w.text(c.user_name);
    if (c.baud) {
        w.line("%d\n", c.port + 1);
    } else {
        w.line("-1\n");
    }
    write_speed(w);
    w.line("%d\n", c.caller_timelimit);
    w.line(c.caller_ansi ? "G\n" : "M\n");
}

}  // namespace

void write_dropfile() {
    const char* name = nullptr;
    Writer w;
    switch (c.od_info_type) {
        case INFO_CHAIN_TXT:
            write_chain_txt(w);
            name = "chain.txt";
            break;
        case INFO_SFDOORS_DAT:
            write_sfdoors_dat(w);
            name = "sfdoors.dat";
            break;
        case INFO_DOOR_SYS_FULL:
            write_door_sys_full(w);
            name = "door.sys";
            break;
        case INFO_DOOR_SYS_SHORT:
            write_door_sys_short(w);
            name = "door.sys";
            break;
        // A successful read_exitinfo changes od_info_type, so such a session ends here and its
        // changes go back through write_exitinfo instead. Returning now also keeps the null name
        // away from makepath.
        default:
            if (platform::trace::on()) platform::trace::note("drop", "the drop file read is not rewritten");
            return;
    }
    const bool replaced = w.replace(makepath(ipath, name));
    if (platform::trace::on()) {
        const auto lines = std::count(w.content().begin(), w.content().end(), '\n');
        if (replaced) {
            platform::trace::note("drop", "wrote %s (%ld lines)", name, static_cast<long>(lines));
        } else {
            platform::trace::note("drop", "could not rewrite %s: the old file stays", name);
        }
    }
    // Outside the trace test, so a failure is passed on whether or not tracing is on.
    if (!replaced) rewrite_failed(name);
}
