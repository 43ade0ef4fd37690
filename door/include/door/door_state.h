// The search door's shared state: the board table and the values the operations share, in one
// record, `door_state`, so that one assignment puts all of it back to its start (door_main does
// so first; tests and fuzz targets do the same). The operations use the members by their own
// names, bound to the record below.
#pragma once

namespace door {

// Board rows 0 to 75: row 0 holds no board, rows 1 to 74 the configured boards, and the row
// after the last board the end marker "EOF" (row 75 when all 74 boards are configured).
inline constexpr int kMaxBoards = 74;
inline constexpr int kBoardRows = kMaxBoards + 2;

struct BoardTable {
    char boardname[kBoardRows][25];
    char boardph[kBoardRows][25];
    char boardadd[kBoardRows][25];
    char boardpath[kBoardRows][60];
    int flag[kBoardRows];
};

// CHOOSE LIST's place in the board table while it shows a page.
struct ChooserState {
    int gg;          // board row being listed
    int g_show;      // rows on the current page
    int multiplyer;  // board-row offset of the current page
};

struct DoorSharedState {
    BoardTable var;
    ChooserState chooser;

    int entry;        // row of the end marker: number of boards plus 1
    int boards;       // board row the status panel shows (the board being searched)
    int nodefault;    // 0: search every list; 1: only the marked ones
    int picks;        // lists marked
    int done_select;  // 1 once the caller ended the chooser with ESC
    int pos_high;     // highlighted menu option, 1 to choices
    int choices;      // options on the menu bar
    int menu_choice;  // option taken last

    char search_str[26];  // the search string in capitals: 25 characters and the NUL
    int mat;              // matches in the list being searched
    char matches[10];     // mat as decimal text
    int searched;         // lists opened in the current search
    int dline;            // screen row of the next match
    int pk;               // last key read during a search, in capitals
    char stuff[80];       // line just read from a file list
    char bfile[80];       // capitalised copy of stuff that is matched
};

extern DoorSharedState door_state;

inline BoardTable& var = door_state.var;
inline int& entry = door_state.entry;
inline int& boards = door_state.boards;
inline int& nodefault = door_state.nodefault;
inline int& picks = door_state.picks;
inline int& done_select = door_state.done_select;
inline int& pos_high = door_state.pos_high;
inline int& choices = door_state.choices;
inline int& menu_choice = door_state.menu_choice;
inline auto& search_str = door_state.search_str;
inline int& mat = door_state.mat;
inline auto& matches = door_state.matches;
inline int& searched = door_state.searched;
inline int& dline = door_state.dline;
inline int& pk = door_state.pk;
inline auto& stuff = door_state.stuff;
inline auto& bfile = door_state.bfile;

}  // namespace door
