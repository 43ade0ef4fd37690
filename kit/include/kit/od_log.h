// The door's log file: one line a record with the time, the node, the caller and a level.
#pragma once

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

// Levels of a record, as its line shows them.
enum {
    OD_LOG_ERROR = 1,    // ERROR
    OD_LOG_WARNING = 2,  // WARN
    OD_LOG_INFO = 3,     // INFO
    OD_LOG_DEBUG = 4,    // DEBUG
};

// Uses the log at path (null or empty: the DOOR_LOG setting; neither set: no log), appended to
// and created when missing; returns 1 when it can be written. A path that is no regular file or
// cannot be opened is said once on standard error.
int od_log_open(const char* path);

// Appends one record, formatted as printf does (at most 400 characters; control characters are
// shown as ?), the node being od_rbbs_node:
//   2026-12-31 19:20:01 node 1 Ann Smith INFO  the text
// Each record goes out in one write, whole or not at all, to a file opened for it alone (a log
// the sysop rotates is followed); the door is never held up. A record that cannot be written is
// left out, and the first failure is said once on standard error. Uses DOOR_LOG when od_log_open
// was not called.
void od_log_write(int level, const char* format, ...) OD_PRINTF_FORMAT(2, 3);

OD_END_DECLS
