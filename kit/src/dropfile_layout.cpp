// Walking a layout's table: each row read into its member at start-up, and written back at
// shutdown as the BBS wrote it unless the call changed what the row shows.
#include "dropfile_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kit/od_sys.h"
#include "kit_globals.h"

namespace kit::dropfile {
namespace {

auto& c = od_control;

// Characters a row's read takes at most, line end included.
int room(const Row& row) {
    switch (row.kind) {
        case Kind::Kept:
            return 80;  // a saved line holds 79 characters; the rest is the next line
        case Kind::Bounded:
            return row.width + 1;
        default:
            return kWorkSize - 1;
    }
}

void copy_cut(char* member, size_t cap, const char* text, size_t n) {
    const size_t len = std::min({std::strlen(text), n, cap - 1});
    std::memcpy(member, text, len);
    member[len] = '\0';
}

// A number into its member: a 16-bit member holds it within its range, a one-byte member takes
// 0 to 255 as their low byte.
void read_number_member(const Member& m, const char* line, bool absent_is_zero) {
    const Number n = parse_number(line);
    if (!n.ok && !absent_is_zero) return;
    if (m.s16) *m.s16 = n.ok ? n.clamped<int16_t>() : int16_t{0};
    if (m.u16) *m.u16 = n.ok ? n.clamped<uint16_t>() : uint16_t{0};
    if (m.s8) *m.s8 = n.ok ? n.one_byte() : int8_t{0};
}

bool positive(const Number& n) {
    return n.ok && !n.negative && n.magnitude > 0;
}

void local_speed(const std::string& from) {
    c.baud = 0;
    kit.line_speed = 0;
    kit.storestr.speed_from = from;
}

// The speed from the row's line, noting for the set-up check whether the line gave one.
void take_speed(const Row& row, const char* line) {
    read_speed(line);
    kit.storestr.speed_from = "line " + std::to_string(row.line);
    if (!parse_number(line).ok) kit.storestr.speed_from += ", which holds no number";
}

// door.sys line 5. Older packages write the Y/N "locked" flag here; with a real port on line 1
// the caller is still remote, at line 2's speed when it gives one.
void read_door_sys_line5(const Row& row, const char* line) {
    if (c.port == -1) return local_speed("line 1, COM0:");
    const bool real_port = c.port >= 0 && c.port <= 8;
    if (!real_port || positive(parse_number(line))) return take_speed(row, line);
    const char* line2 = kit.storestr.text[1].c_str();
    if (positive(parse_number(line2))) {
        read_speed(line2);
        kit.storestr.speed_from = "line 2; line 5 holds no speed";
        return;
    }
    c.baud = 38400;
    kit.line_speed = 38400;
    kit.storestr.speed_from = "lines 5 and 2 hold no speed: taken as 38400";
}

// Seconds as whole minutes, rounded toward zero.
Number seconds_as_minutes(const Number& seconds) {
    Number minutes = seconds;
    minutes.magnitude /= 60;
    return minutes;
}

void set_port(int64_t port) {
    c.port = static_cast<int8_t>(std::clamp<int64_t>(port, INT8_MIN, INT8_MAX));
}

void read_row(const Row& row, const char* line) {
    const Member& m = row.member;
    const auto width = static_cast<size_t>(row.width);
    switch (row.kind) {
        case Kind::Kept:
        case Kind::Ignored:
        case Kind::RemoteFlag:
            break;
        case Kind::Name:
            read_name(m.text, m.capacity, line, width);
            break;
        case Kind::Bounded:
            copy_cut(m.text, m.capacity, line, width);
            toname(m.text);
            break;
        case Kind::FirstName:
            read_name(m.text, m.capacity, line, width);
            if (std::strlen(m.text) + 1 < m.capacity) std::strcat(m.text, " ");
            break;
        case Kind::LastName:
            append_name(m.text, m.capacity, line, width);
            break;
        case Kind::Date:
            copy_cut(m.text, m.capacity, line, std::min(width, std::strcspn(line, "\n")));
            break;
        case Kind::Number:
        case Kind::Minutes:
            read_number_member(m, line, false);
            break;
        case Kind::Atol:
            read_number_member(m, line, true);
            break;
        case Kind::Seconds: {
            const Number seconds = parse_number(line);
            if (seconds.ok) c.caller_timelimit = seconds_as_minutes(seconds).clamped<int16_t>();
            break;
        }
        case Kind::Sex:
            c.caller_sex = static_cast<int8_t>(line[0]);
            break;
        case Kind::Speed:
            take_speed(row, line);
            break;
        case Kind::SpeedOrKB:
            if (std::strncmp(line, "KB", 2) == 0) {
                local_speed("line " + std::to_string(row.line) + ", KB");
            } else {
                take_speed(row, line);
            }
            break;
        case Kind::DoorSysSpeed:
            if (c.port == -1) {
                local_speed("the port line");
            } else {
                take_speed(row, line);
            }
            break;
        case Kind::DoorSysLine5:
            read_door_sys_line5(row, line);
            break;
        case Kind::SecondsAgain:
            break;
        case Kind::PortNumber: {
            const Number n = parse_number(line);
            if (n.ok) set_port(n.value() - 1);
            break;
        }
        case Kind::PortCom:
        case Kind::PortFourth:
            set_port(char_at(line, 3) - '1');
            break;
        case Kind::PortDigit:
            set_port(line[0] - '1');
            break;
        case Kind::TrueFalse:
            *m.s8 = line_is(line, "FALSE") ? 0 : 1;
            break;
        case Kind::GraphicsG:
            *m.s8 = line[0] == 'G' ? 1 : 0;
            break;
        case Kind::FlagUnless0:
            *m.s8 = line[0] == '0' ? 0 : 1;
            break;
        case Kind::FlagUnlessM:
            *m.s8 = line[0] == 'M' ? 0 : 1;
            break;
    }
}

// A one-byte member is written as 0 to 255, as it was read.
long number_of(const Member& m) {
    if (m.s16) return *m.s16;
    if (m.u16) return *m.u16;
    if (m.s8) return static_cast<uint8_t>(*m.s8);
    return 0;
}

std::string speed_text() {
    return std::to_string(speed_to_write());
}

std::string seconds_text(long long seconds) {
    return "    " + std::to_string(seconds) + ".00";
}

// The row as the writer puts it from the members now, without its line end. `line` is what was
// read from it: rows the writer never changes give it back, and a count of minutes the kit had
// to hold within its range keeps the BBS's own number, moved by as many minutes as the call took
// (99999 "unlimited" comes back as 99998 after a minute, so the BBS's arithmetic stays right).
std::string shown(const Row& row, const std::string& line) {
    const Member& m = row.member;
    switch (row.kind) {
        case Kind::Kept:
        case Kind::Ignored:
        case Kind::SecondsAgain:
        case Kind::FirstName:
        case Kind::LastName:
        case Kind::Atol:
        case Kind::PortFourth:
        case Kind::FlagUnless0:
        case Kind::FlagUnlessM:
            return line;
        case Kind::Name:
        case Kind::Bounded:
        case Kind::Date:
            return m.text;
        case Kind::Number:
            return std::to_string(number_of(m));
        case Kind::Minutes: {
            const Number read = parse_number(line.c_str());
            const int16_t held = read.clamped<int16_t>();
            if (read.ok && read.value() != held)
                return std::to_string(read.value() + (c.caller_timelimit - held));
            return std::to_string(c.caller_timelimit);
        }
        case Kind::Seconds: {
            const Number read = parse_number(line.c_str());
            const int16_t held = seconds_as_minutes(read).clamped<int16_t>();
            if (read.ok && seconds_as_minutes(read).value() != held)
                return seconds_text(read.value() + (c.caller_timelimit - held) * 60LL);
            return seconds_text(c.caller_timelimit * 60LL);
        }
        case Kind::Sex:
            // An empty line 6 was read as its line end; it goes back as an empty line.
            if (c.caller_sex == '\n' || c.caller_sex == '\r' || c.caller_sex == '\0') return "";
            return std::string(1, static_cast<char>(c.caller_sex));
        case Kind::RemoteFlag:
            return c.baud ? "1" : "0";
        case Kind::Speed:
        case Kind::DoorSysSpeed:
        case Kind::DoorSysLine5:
            return speed_text();
        case Kind::SpeedOrKB:
            return c.baud ? speed_text() : "KB";
        case Kind::PortNumber:
            return std::to_string(c.port + 1);
        case Kind::PortCom: {
            // The port goes back as the one character it was read from, the colon as the BBS wrote it.
            std::string text = "COM";
            text += c.baud ? static_cast<char>('0' + c.port + 1) : '0';
            if (char_at(line.c_str(), 4) == ':') text += ':';
            return text;
        }
        case Kind::PortDigit:
            return c.baud ? std::to_string(c.port + 1) : "-1";
        case Kind::TrueFalse:
            return *m.s8 ? "TRUE" : "FALSE";
        case Kind::GraphicsG:
            return *m.s8 ? "G" : "M";
    }
    return line;
}

const void* address(const Member& m) {
    if (m.text) return m.text;
    if (m.s16) return m.s16;
    if (m.u16) return m.u16;
    return m.s8;
}

bool was_set(const Member& m) {
    const void* member = address(m);
    if (!member) return false;
    for (const void* set : kit.storestr.set) {
        if (set == member) return true;
    }
    return false;
}

}  // namespace

void value_set(const void* member) {
    for (const void*& slot : kit.storestr.set) {
        if (slot == member) return;
        if (!slot) {
            slot = member;
            return;
        }
    }
}

bool read_layout(const Layout& layout, LineReader& reader) {
    kit.storestr = {};
    const size_t rows = std::min(layout.rows.size(), kMaxRows);
    for (size_t i = 0; i < rows; ++i) {
        const Row& row = layout.rows[i];
        WorkLine line;
        const size_t length = reader.next(line, room(row));
        kit.storestr.text[i].assign(line, length);  // a NUL ends what is read from it, not the line
        read_row(row, line);
    }
    kit.storestr.rows = rows;
    if (reader.ended()) return false;
    if (layout.finish) layout.finish();
    for (size_t i = 0; i < rows; ++i) kit.storestr.as_read[i] = shown(layout.rows[i], kit.storestr.text[i]);
    kit.storestr.byte_order_mark = reader.byte_order_mark();
    kit.storestr.rest_whole = reader.rest(kRestCapacity, &kit.storestr.rest);
    return true;
}

std::string write_layout(const Layout& layout) {
    const size_t rows = std::min(layout.rows.size(), kMaxRows);
    std::array<std::string, kMaxRows> now;
    std::array<bool, kMaxRows> from_member = {};
    size_t minutes = rows;  // the minutes row, when it is written from its member
    for (size_t i = 0; i < rows; ++i) {
        const Row& row = layout.rows[i];
        const std::string& line = kit.storestr.text[i];
        now[i] = shown(row, line);
        from_member[i] = i >= kit.storestr.rows || line.empty() || now[i] != kit.storestr.as_read[i] ||
                         was_set(row.member);
        if (from_member[i] && row.kind == Kind::Minutes) minutes = i;
    }
    // A second statement of the time left follows the minutes written.
    for (size_t i = 0; minutes < rows && i < rows; ++i) {
        if (layout.rows[i].kind != Kind::SecondsAgain || !parse_number(kit.storestr.text[i].c_str()).ok)
            continue;
        now[i] = std::to_string(parse_number(now[minutes].c_str()).value() * 60);
        from_member[i] = true;
    }
    std::string out = kit.storestr.byte_order_mark;
    for (size_t i = 0; i < rows; ++i) {
        if (!from_member[i]) {
            out += kit.storestr.text[i];
        } else {
            out += now[i];
            if (now[i].empty() || now[i].back() != '\n') out += '\n';
        }
    }
    return out + kit.storestr.rest;
}

}  // namespace kit::dropfile
