// The wall: a one-liner wall door in C. Every caller may read the wall a screen at a time and
// write one line on it; all nodes share WALL.TXT in the door's directory. A sysop may put a
// welcome screen in WALL.ANS (ANSI art; its SAUCE record is left out).
#include <kit/od_door.h>
#include <stdio.h>
#include <string.h>

#define WALL_FILE "WALL.TXT"
#define WALL_ERRORLEVEL 10

static const char* const choices[] = {"Read the wall", "Write on the wall", "Quit"};

// The kit's time warning, in the wall's own words, on the row under the menu (the kit puts the
// cursor and colour back after it).
static void time_warning(int minutes) {
    od_set_cursor(20, 1);
    od_clr_line();
    od_printf_pipe("|16|12Only %d minute%s left today, |15%s|12.|07", minutes, minutes == 1 ? "" : "s",
                   od_control.user_name);
}

// A countdown the caller may cut short with a key: the menu comes after three seconds anyway.
static void countdown(void) {
    for (int left = 3; left > 0; --left) {
        od_set_cursor(12, 25);
        od_printf_pipe("|07The wall opens in |15%d|07 s (a key opens it now) ", left);
        if (od_get_key_timeout(1000) != 0) return;
    }
}

static void read_wall(void) {
    od_clr_scr();
    if (od_show_file(WALL_FILE, 1) == OD_FILE_MISSING) od_disp_str("The wall is empty.\n\r");
    od_disp_pipe("\n\r|08Press a key.|07");
    od_get_key(1);
}

static void write_line(void) {
    char line[61] = "";
    od_set_cursor(10, 1);
    od_disp_pipe("|07Your line (|15Enter|07 writes it, |15Esc|07 leaves the wall as it is; || is fine):");
    od_set_cursor(11, 1);
    if (od_input_field(line, 60, 40, NULL, 0, 0x1F) != OD_FIELD_ENTER || line[0] == '\0') {
        od_log_write(OD_LOG_INFO, "left the wall as it was");
        return;
    }
    // One write of a whole line, appended: lines of other nodes never mix into it.
    char record[120];
    snprintf(record, sizeof record, "%.35s: %s\r\n", od_control.user_name, line);
    FILE* wall = fopen(WALL_FILE, "ab");
    if (wall == NULL || fputs(record, wall) == EOF || fclose(wall) == EOF) {
        od_log_write(OD_LOG_ERROR, "cannot write on %s", WALL_FILE);
        od_disp_pipe("\n\r|12The wall cannot be written on just now.|07");
        od_get_key(1);
        return;
    }
    od_log_write(OD_LOG_INFO, "wrote: %s", line);
}

int main(void) {
    od_control.od_prog_name = "wall";  // the sysop's help line, the trace and the console socket
    od_control.od_prog_version = "1.0";
    od_init();
    od_control.od_time_warning = time_warning;
    od_log_write(OD_LOG_INFO, "came to the wall with %d seconds left", od_seconds_left());

    od_clr_scr();
    od_show_file("WALL.ANS", 0);
    countdown();

    int choice = 0;
    for (;;) {
        od_clr_scr();
        od_disp_pipe("|14The Wall|07, one line from every caller.  |08(cursor keys or R, W, Q)|07");
        choice = od_lightbar_menu(choices, 3, NULL, 4, 10, 0x07, 0x1F, choice);
        if (choice == 0) {
            read_wall();
        } else if (choice == 1) {
            write_line();
        } else {
            break;  // Quit, or Esc
        }
        if (choice < 0) choice = 0;
    }
    od_log_write(OD_LOG_INFO, "left the wall");
    od_clr_scr();
    od_disp_str("Thanks for writing on the wall.\n\r");
    od_exit(WALL_ERRORLEVEL, 0);
}
