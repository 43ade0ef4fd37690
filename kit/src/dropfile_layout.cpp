// Walking a layout's table: each row read into its member at start-up, and written back at
// shutdown as the BBS wrote it unless the call changed what the row shows.
#include "dropfile_layout.h"

#include <algorithm>
#include <cstring>

#include "kit/od_sys.h"
#include "kit_globals.h"

namespace dropfile {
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

void read_number_member(const Member& m, const char* line, bool absent_is_zero) {
    const Number n = parse_number(line);
    if (!n.ok && !absent_is_zero) return;
    if (m.s16) *m.s16 = n.ok ? n.clamped<int16_t>() : int16_t{0};
    if (m.u16) *m.u16 = n.ok ? n.clamped<uint16_t>() : uint16_t{0};
    if (m.s8) *m.s8 = n.ok ? n.clamped<int8_t>() : int8_t{0};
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
            read_speed(line);
            break;
        case Kind::SpeedOrKB:
            if (std::strncmp(line, "KB", 2) == 0) {
                c.baud = 0;
                kit.line_speed = 0;
            } else {
                read_speed(line);
            }
            break;
        case Kind::DoorSysSpeed:
            if (c.port == -1) {
                c.baud = 0;
                kit.line_speed = 0;
            } else {
                read_speed(line);
            }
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

long number_of(const Member& m) {
    if (m.s16) return *m.s16;
    if (m.u16) return *m.u16;
    if (m.s8) return *m.s8;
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

}  // namespace

bool read_layout(const Layout& layout, LineReader& reader) {
    kit.storestr = {};
    const size_t rows = std::min(layout.rows.size(), kMaxRows);
    for (size_t i = 0; i < rows; ++i) {
        const Row& row = layout.rows[i];
        WorkLine line;
        reader.next(line, room(row));
        kit.storestr.text[i] = line;
        read_row(row, line);
    }
    kit.storestr.rows = rows;
    if (reader.ended()) return false;
    if (layout.finish) layout.finish();
    for (size_t i = 0; i < rows; ++i) kit.storestr.as_read[i] = shown(layout.rows[i], kit.storestr.text[i]);
    kit.storestr.rest = reader.rest(kRestCapacity);
    return true;
}

std::string write_layout(const Layout& layout) {
    std::string out;
    const size_t rows = std::min(layout.rows.size(), kMaxRows);
    for (size_t i = 0; i < rows; ++i) {
        const std::string& line = kit.storestr.text[i];
        const std::string now = shown(layout.rows[i], line);
        if (i < kit.storestr.rows && now == kit.storestr.as_read[i] && !line.empty()) {
            out += line;
        } else {
            out += now;
            if (now.empty() || now.back() != '\n') out += '\n';
        }
    }
    return out + kit.storestr.rest;
}

}  // namespace dropfile
