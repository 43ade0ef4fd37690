// The search door's operations. Each takes no arguments, returns 0 and works on the shared state.
#pragma once

#include <cstdio>

// Program entry: starts the kit, draws the main screen and runs the menu until the door ends.
[[noreturn]] void door_main();

// Main screen: the status panel for board row `boards`, and the redraw after each operation.
int stat_disp();
int op_8();
// The five labels of the status panel, in the current attribute.
void show_panel_labels();

// Board list: reads zm3.cfg into the board table, or ends the door when it cannot be opened.
int read_cfg();
// Fills the board table and `entry` from an open configuration file.
int load_board_table(std::FILE* cfg);

// The lightbar menu: one selection and its operation.
int bar_menu();

int op_1();  // START: the file-list search
int op_2();  // CHOOSE LIST
int op_3();  // RESET
int op_4();  // HELP
int choose_loop();

// The search's line rules: whether a list line is tested at all (the text in front of its
// first period, or the whole line when it has none, is 1 to 9 characters), and whether the
// line holds `key` regardless of the case of a to z (the capitalised copy is left in bfile).
bool search_filter(const char* line);
bool search_test(const char* line, const char* key);
