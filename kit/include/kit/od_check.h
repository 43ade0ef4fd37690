// A node's set-up as start-up would find it, for a door's set-up check (zm --check): the drop file
// is read into od_control as od_init reads it, and the settings od_init refuses are checked, but
// no line and no console is opened, nothing is written and the program is not ended.
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

// Capacities of the check's texts, each NUL-terminated; a longer text keeps its start and its
// end, with " ... " in place of its middle.
enum {
    OD_CHECK_PATH_LEN = 4096,   // a Linux path, with its NUL
    OD_CHECK_TEXT_LEN = 512,    // a setting or a problem's line, with its NUL
    OD_CHECK_MAX_PROBLEMS = 8,  // more than start-up can meet in one check
};

typedef struct od_setup_check {
    bool drives_usable;                  // every DOOR_DRIVE_x names a directory (else nothing more is read)
    char drop_dir[OD_CHECK_PATH_LEN];    // the drop-file directory looked in, as the kit names it
    char named_file[OD_CHECK_PATH_LEN];  // DOOR_DROP_FILE when it names the file; empty when unset
    char dropfile[OD_CHECK_PATH_LEN];    // the Linux path of the drop file read; empty when none was read
    int8_t layout;                    // its layout (INFO_DORINFO ... INFO_DOOR32_SYS); -1 when none was read
    bool exitinfo;                    // EXITINFO.BBS was read after it
    char speed[OD_CHECK_TEXT_LEN];    // the caller's speed and where it came from: "19200 baud (line 5)"
    bool local_logon;                 // the drop file read makes the call a local log-on: no line is used
    char line[OD_CHECK_TEXT_LEN];     // the caller's line in force: DOOR_LINE, or what the drop file names
    char console[OD_CHECK_TEXT_LEN];  // where the sysop's console would be (DOOR_CONSOLE or its default)
    // What start-up would refuse or work around, one line each: an unusable DOOR_DRIVE_x,
    // DOOR_DROP_DIR, DOOR_LINE or DOOR_CONSOLE, a missing or invalid drop file, one a rewrite
    // would leave as it is.
    int problem_count;
    char problems[OD_CHECK_MAX_PROBLEMS][OD_CHECK_TEXT_LEN];
} od_setup_check;

od_setup_check od_check_setup(void);

OD_END_DECLS
