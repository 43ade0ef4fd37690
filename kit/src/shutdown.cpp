// Kit shutdown: od_exit hands the caller's data back to the BBS and ends the process.
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/conio.h"
#include "platform/process.h"

void od_exit(int errorlevel, char hangup) {
    if (od_control.od_before_exit) od_control.od_before_exit();
    if (od_control.od_extended_info) write_exitinfo();
    write_dropfile();
    if (od_control.baud) {
        if (hangup) fossil_drop_dtr();
        fossil_release();
    }
    conio::window(1, 1, 80, 25);
    conio::textattr(7);
    if (od_control.od_clear_on_exit) conio::clrscr();
    platform::process::exit(errorlevel);
}
