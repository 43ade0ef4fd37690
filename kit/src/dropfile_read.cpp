// Finding the drop file at start-up and reading the six text layouts into the control block.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dropfile_convert.h"
#include "kit/od_sys.h"
#include "kit_globals.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/settings.h"
#include "platform/trace.h"

using dropfile::LineReader;
using dropfile::WorkLine;

namespace {

// Finds the caller's drop file at start-up and reads it into od_control. read_dropfile settles the
// directory, tries the names in kSearchOrder until one opens, and hands that file to the matching
// reader. The readers here take lines strictly in order, converting, saving to storestr or
// dropping each, so a read added or left out shifts the fields after it. They don't test for the
// end of the file themselves: reads past it give empty text, and read_dropfile checks ended() once
// the reader returns.
auto& c = od_control;

// A source longer than cap - 1 characters is cut, and dest always ends in a NUL.
void copy_path(char* dest, size_t cap, const char* src) {
    std::snprintf(dest, cap, "%s", src);
}

// ipath from info_path, default_path (which DOOR_DROP_DIR may fill) or the current directory.
void choose_directory() {
    // The setting is looked up only when neither path is filled, so info_path and default_path
    // both take precedence over it.
    if (!od_control.info_path[0] && !default_path[0]) {
        const std::string dir = platform::settings::get("DOOR_DROP_DIR");
        // A path that doesn't fit is refused whole, because a cut one would name a different
        // directory. default_path then stays empty and the current directory is used.
        if (dir.size() >= sizeof default_path) {
            platform::console::local_line("DOOR_DROP_DIR is longer than 59 characters; not used\n");
        } else {
            copy_path(default_path, sizeof default_path, dir.c_str());
        }
    }
    if (od_control.info_path[0]) {
        copy_path(ipath, sizeof ipath, od_control.info_path);
    } else if (default_path[0]) {
        copy_path(ipath, sizeof ipath, default_path);
    } else {
        copy_path(ipath, sizeof ipath, ".\\");
    }
    // An empty default_path takes over the directory chosen above, unless that is too long to fit
    // uncut.
    if (!default_path[0] && std::strlen(ipath) <= 59) copy_path(default_path, sizeof default_path, ipath);
}

// One buffer serves the converted lines, because each value is taken out of b before the next read
// overwrites it.
void read_dorinfo(LineReader& r) {
    WorkLine b;
    dropfile::read_name(c.system_name, sizeof c.system_name, r.next(b), 39);
    dropfile::read_name(c.sysop_name, sizeof c.sysop_name, r.next(b), 19);
    // The blank must go in before append_name, which starts writing at the member's present end.
    std::strcat(c.sysop_name, " ");
    dropfile::append_name(c.sysop_name, sizeof c.sysop_name, r.next(b), 19);
    // The fourth character is the port's digit: COM1 gives 0 and COM0 gives -1.
    c.port = static_cast<int8_t>(dropfile::char_at(r.next(b), 3) - '1');
    dropfile::read_speed(r.next(b));
    r.next(storestr[1], 80);
    dropfile::read_name(c.user_name, sizeof c.user_name, r.next(b), 17);
    std::strcat(c.user_name, " ");
    dropfile::append_name(c.user_name, sizeof c.user_name, r.next(b), 17);
    dropfile::read_name(c.user_location, sizeof c.user_location, r.next(b), 25);
    c.caller_ansi = r.next(b)[0] == '0' ? 0 : 1;
    // read_atol stores 0 when the line has no number, whereas read_number would leave the old
    // value in place.
    dropfile::read_atol(c.user_security, r.next(b));
    dropfile::read_atol(c.caller_timelimit, r.next(b));
}

// Seconds left, as minutes rounded toward zero and kept within the member's range.
void read_seconds(const char* line) {
    const dropfile::Number n = dropfile::parse_number(line);
    if (!n.ok) return;
    dropfile::Number minutes = n;
    // Dividing the magnitude leaves the sign alone, so 3599 gives 59 and -90 gives -1.
    minutes.magnitude /= 60;
    c.caller_timelimit = minutes.clamped<int16_t>();
}

// A port line holding the port's number, 1 for the first port.
void read_port_number(const char* line) {
    const dropfile::Number n = dropfile::parse_number(line);
    // The subtraction is done in 64 bits and clamped before the cast, so 1 gives port 0, 0 gives
    // -1, and 999 gives 127 instead of wrapping.
    if (n.ok) c.port = static_cast<int8_t>(std::clamp<int64_t>(n.value() - 1, INT8_MIN, INT8_MAX));
}

void read_chain_txt(LineReader& r) {
    WorkLine b;
    dropfile::read_number(c.caller_usernum, r.next(b));
    dropfile::read_bounded(r, c.ra_userhandle, 34);
    dropfile::read_bounded(r, c.user_name, 34);
    dropfile::read_bounded(r, c.caller_callsign, 11);
    r.next(storestr[0], 80);
    c.caller_sex = static_cast<int8_t>(r.next(b)[0]);
    r.next(storestr[1], 80);
    r.next(b);
    // The date ends at the line end or after 8 characters, whichever comes first, so user_lastdate
    // needs 9 bytes.
    size_t len = std::strcspn(b, "\n");
    if (len > 8) len = 8;
    std::memcpy(c.user_lastdate, b, len);
    c.user_lastdate[len] = '\0';
    dropfile::read_number(c.ra_screenwidth, r.next(b));
    dropfile::read_number(c.user_screen_length, r.next(b));
    dropfile::read_number(c.user_security, r.next(b));
    dropfile::read_number(is_sysop, r.next(b));
    dropfile::read_number(is_cosys, r.next(b));
    dropfile::read_number(c.caller_ansi, r.next(b));
    // This line is read only to stay in step; whether the log-on is local is decided by the speed
    // line further down.
    r.next(b);
    read_seconds(r.next(b));
    for (int slot = 3; slot <= 5; ++slot) r.next(storestr[slot], 80);
    // next returns b itself, so the else branch parses this same line and doesn't read another.
    if (std::strncmp(r.next(b), "KB", 2) == 0) {
        c.baud = 0;
        line_speed = 0;
    } else {
        dropfile::read_speed(b);
    }
    read_port_number(r.next(b));
    r.next(storestr[6], 80);
    dropfile::read_bounded(r, c.user_password, 14);
    r.next(storestr[2], 80);
    for (int slot = 7; slot <= 12; ++slot) r.next(storestr[slot], 80);
}

// The match is exact, so an empty line or a lower-case false counts as true.
int8_t true_unless_false(const char* line) {
    return dropfile::line_is(line, "FALSE") ? 0 : 1;
}

void read_sfdoors_dat(LineReader& r) {
    WorkLine b;
    dropfile::read_number(c.caller_usernum, r.next(b));
    dropfile::read_name(c.user_name, sizeof c.user_name, r.next(b), 35);
    dropfile::read_name(c.user_password, sizeof c.user_password, r.next(b), 15);
    r.next(storestr[0], 80);
    dropfile::read_speed(r.next(b));
    read_port_number(r.next(b));
    dropfile::read_number(c.caller_timelimit, r.next(b));
    r.next(storestr[13], 80);
    r.next(storestr[14], 80);
    c.caller_ansi = true_unless_false(r.next(b));
    dropfile::read_number(c.user_security, r.next(b));
    dropfile::read_number(c.user_uploads, r.next(b));
    dropfile::read_number(c.user_downloads, r.next(b));
    for (int slot = 1; slot <= 3; ++slot) r.next(storestr[slot], 80);
    c.ra_sysop_next = true_unless_false(r.next(b));
    for (int slot = 4; slot <= 6; ++slot) r.next(storestr[slot], 80);
    c.ra_error_free = true_unless_false(r.next(b));
    for (int slot = 7; slot <= 12; ++slot) r.next(storestr[slot], 80);
    dropfile::read_number(c.user_todayk, r.next(b));
    dropfile::read_number(c.user_upk, r.next(b));
    dropfile::read_number(c.user_downk, r.next(b));
    dropfile::read_name(c.user_homephone, sizeof c.user_homephone, r.next(b), 12);
    dropfile::read_name(c.user_location, sizeof c.user_location, r.next(b), 25);
}

// The first line decides the layout: "COM", any character and a colon is the full one.
bool door_sys_is_full(const char* first) {
    // char_at gives NUL for a line of fewer than five characters, so a short caller's name is not
    // read past its end. COM1: is the full layout, while COMET is taken as a name.
    return std::strncmp(first, "COM", 3) == 0 && dropfile::char_at(first, 4) == ':';
}

// door.sys: port 0 is a local log-on whatever the speed line says.
void read_door_sys_speed(const char* line) {
    // c.port must already hold this file's port: the digit 0 minus '1' gives the -1 tested here.
    if (c.port == -1) {
        c.baud = 0;
        line_speed = 0;
    } else {
        dropfile::read_speed(line);
    }
}

void read_door_sys_full(LineReader& r, const char* first) {
    WorkLine b;
    c.port = static_cast<int8_t>(dropfile::char_at(first, 3) - '1');
    for (int slot = 0; slot <= 2; ++slot) r.next(storestr[slot], 80);
    r.next(b);
    read_door_sys_speed(b);
    for (int slot = 3; slot <= 6; ++slot) r.next(storestr[slot], 80);
    dropfile::read_name(c.user_name, sizeof c.user_name, r.next(b), 35);
    dropfile::read_name(c.user_location, sizeof c.user_location, r.next(b), 25);
    dropfile::read_name(c.user_homephone, sizeof c.user_homephone, r.next(b), 12);
    dropfile::read_name(c.user_dataphone, sizeof c.user_dataphone, r.next(b), 12);
    dropfile::read_name(c.user_password, sizeof c.user_password, r.next(b), 15);
    dropfile::read_number(c.user_security, r.next(b));
    dropfile::read_number(c.user_numcalls, r.next(b));
    dropfile::read_name(c.user_lastdate, sizeof c.user_lastdate, r.next(b), 8);
    r.next(storestr[7], 80);
    dropfile::read_number(c.caller_timelimit, r.next(b));
    c.caller_ansi = r.next(b)[0] == 'G' ? 1 : 0;
    dropfile::read_number(c.user_screen_length, r.next(b));
    for (int slot = 8; slot <= 10; ++slot) r.next(storestr[slot], 80);
    dropfile::read_name(c.ra_subdate, sizeof c.ra_subdate, r.next(b), 8);
    dropfile::read_number(c.caller_usernum, r.next(b));
    dropfile::read_number(c.user_uploads, r.next(b));
    dropfile::read_number(c.user_downloads, r.next(b));
    dropfile::read_number(c.user_todayk, r.next(b));
}

// In this layout the line used for the choice is itself the caller's name, so it is passed in and
// converted here.
void read_door_sys_short(LineReader& r, const char* first) {
    WorkLine b;
    dropfile::read_name(c.user_name, sizeof c.user_name, first, 35);
    c.port = static_cast<int8_t>(r.next(b)[0] - '1');
    r.next(b);
    read_door_sys_speed(b);
    dropfile::read_number(c.caller_timelimit, r.next(b));
    c.caller_ansi = r.next(b)[0] == 'G' ? 1 : 0;
}

void read_door_sys(LineReader& r) {
    WorkLine first;
    r.next(first);
    // With an empty file no member is touched; ended() stays true and read_dropfile reports the
    // error.
    if (r.ended()) return;
    if (door_sys_is_full(first)) {
        c.od_info_type = INFO_DOOR_SYS_FULL;
        read_door_sys_full(r, first);
    } else {
        c.od_info_type = INFO_DOOR_SYS_SHORT;
        read_door_sys_short(r, first);
    }
}

void read_callinfo_bbs(LineReader& r) {
    WorkLine b;
    // skip overwrites b, so a value must be taken from b before skip is called.
    auto skip = [&](int lines) {
        for (int i = 0; i < lines; ++i) r.next(b);
    };
    dropfile::read_name(c.user_name, sizeof c.user_name, r.next(b), 35);
    skip(1);
    dropfile::read_name(c.user_location, sizeof c.user_location, r.next(b), 25);
    dropfile::read_number(c.user_security, r.next(b));
    dropfile::read_number(c.caller_timelimit, r.next(b));
    c.caller_ansi = r.next(b)[0] == 'M' ? 0 : 1;
    dropfile::read_name(c.user_password, sizeof c.user_password, r.next(b), 15);
    skip(9);
    dropfile::read_name(c.user_homephone, sizeof c.user_homephone, r.next(b), 12);
    skip(5);
    dropfile::read_number(c.user_screen_length, r.next(b));
    skip(5);
    c.port = static_cast<int8_t>(dropfile::char_at(r.next(b), 3) - '1');
    skip(1);
    dropfile::read_speed(r.next(b));
}

// One step of the search. Its reader must ask for every line the layout requires, since ended() is
// the only test of whether the file was complete.
struct Layout {
    const char* name;  // nullptr: the DORINFO name of the node
    int8_t info_type;  // set as soon as the file opens (door.sys refines it)
    void (*read)(LineReader&);
};

// The order is the priority: when chain.txt and door.sys are both present, chain.txt is read and
// door.sys is not opened.
constexpr Layout kSearchOrder[] = {
    {nullptr, INFO_DORINFO, read_dorinfo},
    {"chain.txt", INFO_CHAIN_TXT, read_chain_txt},
    {"sfdoors.dat", INFO_SFDOORS_DAT, read_sfdoors_dat},
    {"door.sys", INFO_DOOR_SYS_FULL, read_door_sys},
    {"callinfo.bbs", INFO_CALLINFO_BBS, read_callinfo_bbs},
    {"door32.sys", INFO_DOOR32_SYS, read_door32},
};

}  // namespace

void read_dropfile() {
    choose_directory();
    // The node becomes a single digit in the file name, so anything outside 1 to 9 falls back to
    // node 1.
    if (c.od_rbbs_node < 1 || c.od_rbbs_node > 9) c.od_rbbs_node = 1;
    char dorinfo[16];
    std::snprintf(dorinfo, sizeof dorinfo, "DORINFO%d.DEF", c.od_rbbs_node);

    bool found = false;
    for (const Layout& layout : kSearchOrder) {
        const char* const file_name = layout.name ? layout.name : dorinfo;
        const std::string dos_name = makepath(ipath, file_name);
        const platform::dos::File file = platform::dos::open(dos_name, "r");
        // A file that can't be opened is treated like one that isn't there, and the search moves
        // on to the next name.
        if (!file) continue;
        found = true;
        if (platform::trace::on())
            platform::trace::found_file(file_name, platform::dos::resolve(dos_name), file.get());
        // This has to come before the reader runs: read_door_sys replaces the value for the short
        // layout, and setting it afterwards would undo that.
        c.od_info_type = layout.info_type;
        LineReader reader(file.get());
        layout.read(reader);
        // A file holding just the lines its reader asks for passes, as do extra lines after them;
        // only a read that found nothing sets ended().
        if (reader.ended())
            critical_error("Critical Error [Brevannic]: Invalid door caller information file\n");
        break;
    }
    if (!found && platform::trace::on())
        platform::trace::note("drop", "no drop file in %s", ipath[0] ? ipath : ".");
    if (!found) critical_error("Critical Error [Brevannic]: Door caller information file missing.\n");
    // Runs after the drop file's values are in od_control, so whatever it changes there comes on
    // top of them.
    read_exitinfo();
}
