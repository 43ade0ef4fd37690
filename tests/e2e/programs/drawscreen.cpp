// Draws one screen of text, colours and cursor moves with the kit's output operations, waits for
// a key and exits 0. No drop file: the program sets the log-on itself from its argument: "ansi",
// "avatar" or "both" for a remote caller at 38400 baud on the first port with that terminal,
// "local" for a local log-on with ANSI colours.
#include <cstring>

#include "kit/od_door.h"

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "ansi";
    const bool local = std::strcmp(mode, "local") == 0;
    od_control.od_disable |= DIS_DROPFILE;
    od_control.baud = local ? 0 : 38400;
    od_control.port = 0;
    od_control.caller_timelimit = 60;  // minutes; without a drop file nobody else gives them
    od_init();
    od_control.caller_ansi = std::strcmp(mode, "avatar") != 0;
    od_control.od_avatar = std::strcmp(mode, "avatar") == 0 || std::strcmp(mode, "both") == 0;
    od_control.user_attribute |= 2;  // the caller wants screens cleared

    // The title keeps the attribute set before the clear.
    od_set_attrib(0x0E);
    od_clr_scr();
    od_set_cursor(1, 1);
    od_disp_str("Screen test");

    // Row 3: the sixteen foreground colours on black, letters A to P in every other column.
    for (int colour = 0; colour < 16; ++colour) {
        od_set_cursor(3, 1 + 2 * colour);
        od_set_attrib(colour);
        const char letter[2] = {static_cast<char>('A' + colour), '\0'};
        od_disp_str(letter);
    }
    // Row 4: the eight backgrounds under bright white, three columns each.
    od_set_cursor(4, 1);
    for (int colour = 0; colour < 8; ++colour) {
        od_set_attrib(colour << 4 | 0x0F);
        od_printf("%d%d%d", colour, colour, colour);
    }
    // Row 5: blinking and steady text in turn.
    od_set_cursor(5, 1);
    od_set_attrib(0x8E);
    od_disp_str("blink");
    od_set_cursor(5, 10);
    od_set_attrib(0x0E);
    od_disp_str("steady");
    od_set_cursor(5, 20);
    od_set_attrib(0xCF);
    od_disp_str("flash");
    od_set_cursor(5, 30);
    od_set_attrib(0x04);
    od_disp_str("dark red");

    // Row 7: a code page 437 box.
    od_set_cursor(7, 1);
    od_set_attrib(0x0B);
    od_disp_str("\xC9\xCD\xCD\xCD\xBB \xB0\xB1\xB2\xDB");

    // Row 10, column 50: text at a position, formatted.
    od_set_cursor(10, 50);
    od_set_attrib(0x3E);
    od_printf("at %d,%d", 10, 50);

    // Row 12: a repeated character.
    od_set_cursor(12, 1);
    od_set_attrib(0x0A);
    od_repeat('-', 40);

    // Row 14: a line cleared from column 10 in a green background.
    od_set_cursor(14, 1);
    od_set_attrib(0x07);
    od_disp_str("keep me! XXXXXXXXXXXXXXXXXXXX");
    od_set_cursor(14, 10);
    od_set_attrib(0x20);
    od_clr_line();

    // Rows 16 and 17: lines ended the kit's way.
    od_set_cursor(16, 1);
    od_set_attrib(0x0D);
    od_disp_str("line one\n\rline two\n\r");

    od_set_cursor(20, 1);
    od_set_attrib(0x07);
    od_disp_str("Press a key");
    od_get_key(1);
    od_exit(0, 0);
}
