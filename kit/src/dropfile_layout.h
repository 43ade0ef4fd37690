// The text drop-file layouts as tables: one row per line, naming the member the line fills and how
// it is read and written. The reader and the writer both walk the same table, so they cannot
// disagree on which line holds what.
//
// A rewrite gives back every byte as the BBS wrote it (a line's text and case, a NUL in it, a
// byte-order mark before line 1, every line after the layout's last) except the lines whose
// value the call changed: a row is written from its member when the member no longer shows what
// was read from that line, or when the kit set it on the sysop's behalf (value_set).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dropfile_convert.h"

namespace kit::dropfile {

// How a line is read into its member, and written back from it when the member changed.
enum class Kind : uint8_t {
    Kept,          // a saved line of 79 characters at most; written back as read
    Ignored,       // a line of any length that is not used; written back as read
    Name,          // "name n": cut after n characters, capitalised
    Bounded,       // "bounded n": read straight into the member, n characters at most, capitalised
    FirstName,     // "name n", then a blank (the first half of a two-line name)
    LastName,      // "name n", appended after that blank
    Date,          // the first n characters, line end not counted, not capitalised
    Number,        // a decimal number into a 16-bit or one-byte member, held within its range
    Atol,          // the same; a line without a number gives 0
    Minutes,       // a number of minutes left into caller_timelimit
    Seconds,       // a number of seconds left, as minutes rounded toward zero
    Sex,           // the first character into caller_sex
    RemoteFlag,    // ignored on reading; written 1 for a remote log-on, 0 for a local one
    Speed,         // the caller's speed (above 65535 kept whole for the rewrite)
    SpeedOrKB,     // the same; KB is a local log-on
    DoorSysSpeed,  // the same; 0 when the port line said local
    // door.sys line 5: as DoorSysSpeed; with a real port on line 1 (COM1 to COM9), a line that is
    // no positive number (older packages write a Y/N flag here) takes line 2's speed, and when
    // that is none either the call is remote at 38400
    DoorSysLine5,
    // the minutes left again, in seconds: a kept line, written as the minutes row's number times
    // 60 when that row is written from its member and this line holds a number
    SecondsAgain,
    PortNumber,   // the port's number, 1 for the first port
    PortCom,      // COM, a digit and an optional colon: the digit is the port's number
    PortDigit,    // the first character is the port's number; written -1 for a local log-on
    PortFourth,   // the fourth character is the port's number (COM1)
    TrueFalse,    // FALSE is 0, anything else 1
    GraphicsG,    // G is 1 (colour), anything else 0; written G or M
    FlagUnless0,  // a first character 0 is 0, anything else 1
    FlagUnlessM,  // a first character M is 0, anything else 1
};

// The member a row fills: a text of the control block, or a number of one of three widths.
struct Member {
    char* text = nullptr;
    size_t capacity = 0;
    int16_t* s16 = nullptr;
    uint16_t* u16 = nullptr;
    int8_t* s8 = nullptr;

    constexpr Member() = default;
    template <size_t N>
    constexpr Member(char (&member)[N]) : text(member), capacity(N) {}
    constexpr Member(int16_t& member) : s16(&member) {}
    constexpr Member(uint16_t& member) : u16(&member) {}
    constexpr Member(int8_t& member) : s8(&member) {}
};

struct Row {
    int line;  // from 1, as the BBS counts them
    Kind kind;
    Member member = {};
    int width = 0;  // characters a Name, Bounded, FirstName, LastName or Date row takes
};

struct Layout {
    const char* file_name;  // nullptr: the DORINFO file of the node
    int8_t info_type;
    std::span<const Row> rows;
    bool rewritten;
    void (*finish)() = nullptr;  // run once every row is read (DOOR32.SYS's line choice)
};

// True when the rows are lines 1, 2, 3 ... in order.
constexpr bool numbered_in_order(std::span<const Row> rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].line != static_cast<int>(i) + 1) return false;
    }
    return true;
}

inline constexpr size_t kMaxRows = 32;
// The most of a file after the layout's last line that is kept for the rewrite.
inline constexpr size_t kRestCapacity = 64 * 1024;

// The drop file as read: each row's line verbatim (its line end included when it had one), how
// the writer would have put that row right after reading, and the rest of the file.
struct SavedLines {
    std::string file;  // the DOS name or path rewritten at shutdown
    std::string name;  // the file's name as reports give it
    size_t rows = 0;
    std::array<std::string, kMaxRows> text;
    std::array<std::string, kMaxRows> as_read;
    std::string byte_order_mark;  // before line 1, as read
    std::string rest;
    // False when more than kRestCapacity bytes followed the last row: the rewrite would lose
    // them, so the file is left as it is.
    bool rest_whole = true;
    std::string speed_from;  // the line the caller's speed was taken from, for the set-up check
    // Members the kit set on the sysop's behalf (the lock-out's security, the time keys' minutes).
    std::array<const void*, 4> set = {};
};

// The kit set the member (a member of od_control): the row it fills is written from it at the
// rewrite even when it equals what the line gave (a security of -3 read as 0, set to 0 by the
// sysop's lock-out, goes back as 0).
void value_set(const void* member);

// The layouts, each a table of rows (dropfile_layouts.cpp).
extern const Layout kDorinfo;
extern const Layout kChainTxt;
extern const Layout kSfdoorsDat;
extern const Layout kDoorSysFull;
extern const Layout kDoorSysShort;
extern const Layout kCallinfoBbs;
extern const Layout kDoor32Sys;

// DOOR32.SYS's caller line, speed and terminal, from its lines once all are read.
void finish_door32();

// door.sys: the full layout when the first line reads COM and a digit (with or without a colon),
// or COM and any character and a colon (COMX:), else the short one, whose first line is the
// caller's name. The first line is given back to the reader.
const Layout& door_sys_layout(LineReader& reader);

// The layout a drop file's own name says (door.sys, door32.sys, chain.txt, DORINFOn.DEF,
// sfdoors.dat, callinfo.bbs, in any case), or nullptr; door.sys gives the full layout, which
// door_sys_layout then settles.
const Layout* layout_named(std::string_view file_name);

// The layout shutdown rewrites for an od_info_type, or nullptr when it rewrites none.
const Layout* layout_to_rewrite(int8_t info_type);

// Reads the layout's rows into their members and keeps the lines in storestr; false when the
// file ended before the last row. Then keeps the rest of the file.
bool read_layout(const Layout& layout, LineReader& reader);
// The layout written back from storestr and the members.
std::string write_layout(const Layout& layout);

}  // namespace kit::dropfile
