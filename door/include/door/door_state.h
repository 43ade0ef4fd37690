// The search door's shared state: the board table and the globals every operation reads and
// writes. All start at zero; door_main sets the start values again before the kit starts.
#pragma once

// Board rows 0 to 75: row 0 holds no board, rows 1 to 74 the configured boards, and the row
// after the last board the end marker "EOF" (row 75 when all 74 boards are configured).
inline constexpr int kMaxBoards = 74;
inline constexpr int kBoardRows = kMaxBoards + 2;

struct board_table {
    char boardname[kBoardRows][25];
    char boardph[kBoardRows][25];
    char boardadd[kBoardRows][25];
    char boardpath[kBoardRows][60];
    int flag[kBoardRows];
};

extern board_table var;

extern int entry;        // row of the end marker: number of boards plus 1
extern int boards;       // board row the status panel shows (the board being searched)
extern int nodefault;    // 0: search every list; 1: only the marked ones
extern int picks;        // lists marked
extern int done_select;  // 1 once the caller ended the chooser with ESC
extern int pos_high;     // highlighted menu option, 1 to choices
extern int choices;      // options on the menu bar
extern int menu_choice;  // option taken last

extern char search_str[26];  // the search string in capitals: 25 characters and the NUL
extern int mat;              // matches in the list being searched
extern char matches[10];     // mat as decimal text
extern int searched;         // lists opened in the current search
extern int dline;            // screen row of the next match
extern int star, bb;         // row counters for clearing screen rows
extern int pk;               // last key read during a search, in capitals
extern char stuff[80];       // line just read from a file list
extern char bfile[80];       // capitalised copy of stuff that is matched

extern int gg;          // board row being listed by the chooser
extern int g_show;      // rows on the chooser's current page
extern int multiplyer;  // board-row offset of the chooser's current page
extern int aa;          // loop index of op_8
extern int yo;          // length of the path line being read

// The four lines of the board group being read: 189 characters and the NUL each.
inline constexpr int kConfLine = 190;
extern char conf_line1[kConfLine];
extern char conf_line2[kConfLine];
extern char conf_line3[kConfLine];
extern char conf_line4[kConfLine];
