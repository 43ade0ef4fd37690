// A node's set-up as start-up would find it, for a door's set-up check (zm --check): the drop file
// is read into od_control as od_init reads it, and the settings od_init refuses are checked, but
// no line and no console is opened, nothing is written and the program is not ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct od_setup_check {
    bool drives_usable = true;  // every DOOR_DRIVE_x names a directory (else nothing more is read)
    std::string drop_dir;       // the drop-file directory looked in, as the kit names it
    std::string dropfile;       // the Linux path of the drop file read; empty when none was read
    int8_t layout = -1;         // its layout (INFO_DORINFO ... INFO_DOOR32_SYS); -1 when none was read
    bool exitinfo = false;      // EXITINFO.BBS was read after it
    std::string line;           // the caller's line in force: DOOR_LINE, or what the drop file names
    std::string console;        // where the sysop's console would be (DOOR_CONSOLE or its default)
    // What start-up would refuse or work around, one line each: an unusable DOOR_DRIVE_x,
    // DOOR_DROP_DIR, DOOR_LINE or DOOR_CONSOLE, a missing or invalid drop file.
    std::vector<std::string> problems;
};

od_setup_check od_check_setup();
