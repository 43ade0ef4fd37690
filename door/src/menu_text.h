// Texts of the menu bar, its quick-reference lines and the product notice line.
#pragma once

#include <cstring>

#include "zm_version.h"

namespace door::menu_text {

inline constexpr int kOptions = 5;

// Options in bar order, from row 1 column 21.
inline constexpr const char* kOption[kOptions + 1] = {"",        " START ", " CHOOSE LIST ",
                                                      " RESET ", " HELP ",  " QUIT "};

// The quick-reference line of each option on row 2, 80 characters each.
inline constexpr const char* kQuickReference[kOptions + 1] = {
    "",
    " Begin search                                 [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Choose file list(s)  DEFAULT = SEARCH ALL    [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Reset search parameter to search ALL lists   [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " Help with Zelko - Marva                      [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
    " QUIT  Return to the Bulletin Board           [<]=LEFT [>]=RIGHT [ENTER]=CHOICE ",
};

// The product notice line: row 1 columns 21 to 80, while the board list is read and at QUIT.
inline constexpr char kNotice[] = " File-list search door for bulletin boards  *  Freeware     ";
static_assert(sizeof kNotice - 1 == 60, "the notice line fills columns 21 to 80");

inline constexpr char kTitle[] = " Zelko - Marva " ZM_VERSION " ";
static_assert(sizeof kTitle - 1 == 20, "the title fills columns 1 to 20");

}  // namespace door::menu_text
