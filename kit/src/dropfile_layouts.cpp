// The text drop-file layouts, one table each: line, kind, member, width. DORINFO, callinfo.bbs
// and DOOR32.SYS are read only; chain.txt, sfdoors.dat and both door.sys layouts are rewritten.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "dropfile_layout.h"
#include "kit_globals.h"

namespace kit::dropfile {
namespace {

auto& c = od_control;
using K = Kind;

// sysop_name and user_name each take two lines, first name then last. Widths of 17 and 17 leave
// one character for a separator within the 35 that sfdoors.dat gives user_name.
constexpr Row kDorinfoRows[] = {
    {1, K::Name, c.system_name, 39},
    {2, K::FirstName, c.sysop_name, 19},
    {3, K::LastName, c.sysop_name, 19},
    {4, K::PortFourth, c.port},
    {5, K::Speed, c.baud},
    {6, K::Kept},
    {7, K::FirstName, c.user_name, 17},
    {8, K::LastName, c.user_name, 17},
    {9, K::Name, c.user_location, 25},
    {10, K::FlagUnless0, c.caller_ansi},
    {11, K::Atol, c.user_security},
    {12, K::Atol, c.caller_timelimit},
};

constexpr Row kChainTxtRows[] = {
    {1, K::Number, c.caller_usernum},
    {2, K::Bounded, c.ra_userhandle, 34},
    {3, K::Bounded, c.user_name, 34},
    {4, K::Bounded, c.caller_callsign, 11},
    {5, K::Kept},
    {6, K::Sex, c.caller_sex},
    {7, K::Kept},
    {8, K::Date, c.user_lastdate, 8},
    {9, K::Number, c.ra_screenwidth},
    {10, K::Number, c.user_screen_length},
    {11, K::Number, c.user_security},
    {12, K::Number, kit.is_sysop},
    {13, K::Number, kit.is_cosys},
    {14, K::Number, c.caller_ansi},
    {15, K::RemoteFlag, c.baud},
    {16, K::Seconds, c.caller_timelimit},
    {17, K::Kept},
    {18, K::Kept},
    {19, K::Kept},
    {20, K::SpeedOrKB, c.baud},
    {21, K::PortNumber, c.port},
    {22, K::Kept},
    {23, K::Bounded, c.user_password, 14},
    {24, K::Kept},
    {25, K::Kept},
    {26, K::Kept},
    {27, K::Kept},
    {28, K::Kept},
    {29, K::Kept},
    {30, K::Kept},
};

constexpr Row kSfdoorsDatRows[] = {
    {1, K::Number, c.caller_usernum},
    {2, K::Name, c.user_name, 35},
    {3, K::Name, c.user_password, 15},
    {4, K::Kept},
    {5, K::Speed, c.baud},
    {6, K::PortNumber, c.port},
    {7, K::Minutes, c.caller_timelimit},
    {8, K::Kept},
    {9, K::Kept},
    {10, K::TrueFalse, c.caller_ansi},
    {11, K::Number, c.user_security},
    {12, K::Number, c.user_uploads},
    {13, K::Number, c.user_downloads},
    {14, K::Kept},
    {15, K::Kept},
    {16, K::Kept},
    {17, K::TrueFalse, c.ra_sysop_next},
    {18, K::Kept},
    {19, K::Kept},
    {20, K::Kept},
    {21, K::TrueFalse, c.ra_error_free},
    {22, K::Kept},
    {23, K::Kept},
    {24, K::Kept},
    {25, K::Kept},
    {26, K::Kept},
    {27, K::Kept},
    {28, K::Number, c.user_todayk},
    {29, K::Number, c.user_upk},
    {30, K::Number, c.user_downk},
    {31, K::Name, c.user_homephone, 12},
    {32, K::Name, c.user_location, 25},
};

constexpr Row kDoorSysFullRows[] = {
    {1, K::PortCom, c.port},
    {2, K::Kept},
    {3, K::Kept},
    {4, K::Kept},
    {5, K::DoorSysLine5, c.baud},
    {6, K::Kept},
    {7, K::Kept},
    {8, K::Kept},
    {9, K::Kept},
    {10, K::Name, c.user_name, 35},
    {11, K::Name, c.user_location, 25},
    {12, K::Name, c.user_homephone, 12},
    {13, K::Name, c.user_dataphone, 12},
    {14, K::Name, c.user_password, 15},
    {15, K::Number, c.user_security},
    {16, K::Number, c.user_numcalls},
    {17, K::Name, c.user_lastdate, 8},
    {18, K::SecondsAgain},
    {19, K::Minutes, c.caller_timelimit},
    {20, K::GraphicsG, c.caller_ansi},
    {21, K::Number, c.user_screen_length},
    {22, K::Kept},
    {23, K::Kept},
    {24, K::Kept},
    {25, K::Name, c.ra_subdate, 8},
    {26, K::Number, c.caller_usernum},
    {27, K::Number, c.user_uploads},
    {28, K::Number, c.user_downloads},
    {29, K::Number, c.user_todayk},
};

constexpr Row kDoorSysShortRows[] = {
    {1, K::Name, c.user_name, 35},       {2, K::PortDigit, c.port},        {3, K::DoorSysSpeed, c.baud},
    {4, K::Minutes, c.caller_timelimit}, {5, K::GraphicsG, c.caller_ansi},
};

constexpr Row kCallinfoBbsRows[] = {
    {1, K::Name, c.user_name, 35},
    {2, K::Ignored},
    {3, K::Name, c.user_location, 25},
    {4, K::Number, c.user_security},
    {5, K::Minutes, c.caller_timelimit},
    {6, K::FlagUnlessM, c.caller_ansi},
    {7, K::Name, c.user_password, 15},
    {8, K::Ignored},
    {9, K::Ignored},
    {10, K::Ignored},
    {11, K::Ignored},
    {12, K::Ignored},
    {13, K::Ignored},
    {14, K::Ignored},
    {15, K::Ignored},
    {16, K::Ignored},
    {17, K::Name, c.user_homephone, 12},
    {18, K::Ignored},
    {19, K::Ignored},
    {20, K::Ignored},
    {21, K::Ignored},
    {22, K::Ignored},
    {23, K::Number, c.user_screen_length},
    {24, K::Ignored},
    {25, K::Ignored},
    {26, K::Ignored},
    {27, K::Ignored},
    {28, K::Ignored},
    {29, K::PortFourth, c.port},
    {30, K::Ignored},
    {31, K::Speed, c.baud},
};

// Lines 1 to 3 and 10 decide the caller's line and terminal once all are read (dropfile_door32.cpp).
constexpr Row kDoor32SysRows[] = {
    {1, K::Ignored},  // comm type
    {2, K::Ignored},  // handle
    {3, K::Ignored},  // speed
    {4, K::Ignored},  // BBS software
    {5, K::Number, c.caller_usernum},
    {6, K::Name, c.user_name, 35},
    {7, K::Name, c.ra_userhandle, 35},
    {8, K::Number, c.user_security},
    {9, K::Minutes, c.caller_timelimit},
    {10, K::Ignored},  // emulation
    {11, K::Ignored},  // node
};

// Evaluated by the compiler, so a misnumbered row stops the build. A new table is covered only
// once it has a term here.
static_assert(numbered_in_order(kDorinfoRows) && numbered_in_order(kChainTxtRows) &&
              numbered_in_order(kSfdoorsDatRows) && numbered_in_order(kDoorSysFullRows) &&
              numbered_in_order(kDoorSysShortRows) && numbered_in_order(kCallinfoBbsRows) &&
              numbered_in_order(kDoor32SysRows));

}  // namespace

// Has no fixed name, since the digit in DORINFOn.DEF varies; layout_named matches it by pattern
// after its loop.
const Layout kDorinfo = {nullptr, INFO_DORINFO, kDorinfoRows, false};
const Layout kChainTxt = {"chain.txt", INFO_CHAIN_TXT, kChainTxtRows, true};
const Layout kSfdoorsDat = {"sfdoors.dat", INFO_SFDOORS_DAT, kSfdoorsDatRows, true};
const Layout kDoorSysFull = {"door.sys", INFO_DOOR_SYS_FULL, kDoorSysFullRows, true};
const Layout kDoorSysShort = {"door.sys", INFO_DOOR_SYS_SHORT, kDoorSysShortRows, true};
const Layout kCallinfoBbs = {"callinfo.bbs", INFO_CALLINFO_BBS, kCallinfoBbsRows, false};
// Only this layout sets the fifth field, as no single row can decide the caller's line and
// terminal.
const Layout kDoor32Sys = {"door32.sys", INFO_DOOR32_SYS, kDoor32SysRows, false, finish_door32};

const Layout& door_sys_layout(LineReader& reader) {
    WorkLine first;
    const size_t length = reader.next(first);
    reader.give_back(std::string(first, length));
    const bool com = std::strncmp(first, "COM", 3) == 0;
    const char port = char_at(first, 3);
    const bool full = com && ((port >= '0' && port <= '9') || char_at(first, 4) == ':');
    return full ? kDoorSysFull : kDoorSysShort;
}

const Layout* layout_named(std::string_view file_name) {
    auto is = [&](std::string_view name) {
        // Sizes are compared first because this std::equal takes no end for file_name and would
        // read past a shorter one.
        return file_name.size() == name.size() &&
               std::equal(name.begin(), name.end(), file_name.begin(), [](char a, char b) {
                   // tolower is undefined for most negative values, which a plain char above 127
                   // can become.
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    // door.sys yields kDoorSysFull whichever variant the file holds, since a name can't tell them
    // apart.
    for (const Layout* layout : {&kChainTxt, &kSfdoorsDat, &kDoorSysFull, &kCallinfoBbs, &kDoor32Sys}) {
        if (is(layout->file_name)) return layout;
    }
    // DORINFOn.DEF, n a digit.
    const bool dorinfo = file_name.size() == 12 && is(std::string("DORINFO") + file_name[7] + ".DEF") &&
                         file_name[7] >= '0' && file_name[7] <= '9';
    // The size test ran first so that index 7 exists. That character is copied into the pattern
    // and matches itself, leaving the digit test to decide: dorinfo1.def passes, DORINFOX.DEF
    // gives nullptr, and so does DORINFO10.DEF, 13 characters long.
    return dorinfo ? &kDorinfo : nullptr;
}

}  // namespace kit::dropfile
