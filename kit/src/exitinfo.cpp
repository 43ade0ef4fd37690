// The EXITINFO.BBS caller record: 476 bytes and an optional extended part of 1,017, read after the
// text drop file and rewritten in place at shutdown. Integers are little-endian; texts are
// length-prefixed. Spans the kit does not interpret keep the bytes read, and so does every field
// whose member the call did not change.
#include <cstdio>
#include <cstring>
#include <span>

#include "kit/od_sys.h"
#include "kit_globals.h"
#include "platform/dos.h"
#include "platform/trace.h"

namespace kit {

namespace {

// Moves the caller record between its raw bytes in kit and the members of od_control, guided by
// two tables of fields. read_exitinfo loads the bytes and take copies them to the members;
// write_exitinfo has give lay the current members over those same bytes and writes the whole image
// back. That is how bytes named in no table survive, and why a read must come before a write.
// od_extended_info and od_ra_info remember which parts were loaded and so which may be written.
enum class Kind { U16, S16, S32, Byte, Bytes, Text };

// One field: its offset, encoding and member. count repeats it (the usage counts, the menu
// stack); size is the byte count of Bytes or the n of a Text.
struct Field {
    int offset;
    Kind kind;
    // The pointer carries no type, so the compiler cannot check a row: the member's real width
    // must match the kind, and an array must hold count repeats of it.
    void* member;
    int size = 0;
    int count = 1;
};

auto& c = od_control;

// Offsets count from the start of the record. A Text of 35 at offset 6 takes 36 bytes and ends at
// 41, so bytes 42 to 169 are named by no row and go back as read. Bytes 0 and 1 have no row
// either; read_exitinfo takes them itself.
const Field kRecord[] = {
    {2, Kind::S32, &c.system_calls},
    {6, Kind::Text, c.system_last_caller, 35},
    {170, Kind::Text, c.timelog_start_date, 8},
    {179, Kind::S16, c.timelog_busyperhour, 0, 24},
    {227, Kind::S16, c.timelog_busyperday, 0, 7},
    {241, Kind::Text, c.user_name, 35},
    {277, Kind::Text, c.user_location, 25},
    {303, Kind::Text, c.user_password, 15},
    {319, Kind::Text, c.user_dataphone, 12},
    {332, Kind::Text, c.user_homephone, 12},
    {345, Kind::Text, c.user_lasttime, 5},
    {351, Kind::Text, c.user_lastdate, 8},
    {360, Kind::Byte, &c.user_attribute},
    {361, Kind::Bytes, c.user_flags, 4},
    {365, Kind::U16, &c.user_credit},
    {367, Kind::U16, &c.user_pending},
    {369, Kind::U16, &c.user_messages},
    {371, Kind::U16, &c.user_lastread},
    {373, Kind::U16, &c.user_security},
    {375, Kind::U16, &c.user_numcalls},
    {377, Kind::U16, &c.user_uploads},
    {379, Kind::U16, &c.user_downloads},
    {381, Kind::U16, &c.user_upk},
    {383, Kind::U16, &c.user_downk},
    {385, Kind::U16, &c.user_todayk},
    {387, Kind::U16, &c.user_time_used},
    {389, Kind::U16, &c.user_screen_length},
    {391, Kind::Byte, &c.user_last_pwdchange},
    {392, Kind::Byte, &c.user_attrib2},
    {399, Kind::Byte, &c.event_status},
    {400, Kind::Text, c.event_starttime, 5},
    {406, Kind::Byte, &c.event_errorlevel},
    {407, Kind::Byte, &c.event_days},
    {408, Kind::Byte, &c.event_force},
    {409, Kind::Text, c.event_last_run, 8},
    {418, Kind::Byte, &c.caller_netmailentered},
    {419, Kind::Byte, &c.caller_echomailentered},
    {420, Kind::Text, c.caller_logintime, 5},
    {426, Kind::Text, c.caller_logindate, 8},
    {435, Kind::S16, &c.caller_timelimit},
    {437, Kind::S32, &c.caller_loginsec},
    {441, Kind::S32, &c.caller_credit},
    {445, Kind::S16, &c.caller_userrecord},
    {447, Kind::S16, &c.caller_readthru},
    {449, Kind::S16, &c.caller_numpages},
    {451, Kind::S16, &c.caller_downlimit},
    {453, Kind::Text, c.caller_timeofcreation, 5},
    {459, Kind::Text, c.caller_logonpassword, 15},
    {475, Kind::Byte, &c.caller_wantchat},
};

// Offsets start again at 0, because this part has its own buffer. The menu stack takes 50 repeats
// of 9 bytes, from 2 to 451, which is why the next field is at 452.
const Field kExtended[] = {
    {0, Kind::S16, &c.ra_deducted_time},         {2, Kind::Text, c.ra_menustack, 8, 50},
    {452, Kind::Byte, &c.ra_menustackpointer},   {453, Kind::Text, c.ra_userhandle, 35},
    {489, Kind::Text, c.ra_comment, 80},         {570, Kind::Text, c.ra_firstcall, 8},
    {579, Kind::Bytes, c.ra_combinedrecord, 25}, {604, Kind::Text, c.ra_birthday, 8},
    {613, Kind::Text, c.ra_subdate, 8},          {622, Kind::Byte, &c.ra_screenwidth},
    {706, Kind::Byte, &c.ra_error_free},         {707, Kind::Byte, &c.ra_sysop_next},
    {708, Kind::Byte, &c.ra_emsi_session},       {709, Kind::Text, c.ra_emsi_crtdef, 40},
    {750, Kind::Text, c.ra_emsi_protocols, 40},  {791, Kind::Text, c.ra_emsi_capabilities, 40},
    {832, Kind::Text, c.ra_emsi_requests, 40},   {873, Kind::Text, c.ra_emsi_software, 40},
    {914, Kind::Byte, &c.ra_hold_attr1},         {915, Kind::Byte, &c.ra_hold_attr2},
    {916, Kind::Byte, &c.ra_hold_len},
};

// Bytes a field takes in the file, and in the member, for one of its repeats.
int file_width(const Field& f) {
    switch (f.kind) {
        case Kind::U16:
        case Kind::S16:
            return 2;
        case Kind::S32:
            return 4;
        case Kind::Byte:
            return 1;
        case Kind::Bytes:
            return f.size;
        case Kind::Text:
            // The extra byte is the length prefix in the file and the terminating zero in the
            // member, so both sides have the same width.
            return f.size + 1;
    }
    return 0;
}

// Works down from the highest byte, so the result does not depend on the machine's byte order:
// bytes 2C 01 give 1, then (1 << 8) | 2C, which is 300. A width above 4 would not fit the result.
uint32_t get_le(const uint8_t* p, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The reverse of get_le: 300 in two bytes becomes 2C 01. Bits above the given width are dropped.
void put_le(uint8_t* p, int width, uint32_t v) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Nothing here checks bounds, so bytes must reach to the end of the furthest field in the table.
void take(std::span<const Field> fields, const uint8_t* bytes) {
    for (const Field& f : fields) {
        auto* member = static_cast<uint8_t*>(f.member);
        const int width = file_width(f);
        for (int i = 0; i < f.count; ++i) {
            // Repeats follow each other without gaps: the third entry of timelog_busyperday is at
            // 227 + 2 * 2 = 231.
            const uint8_t* p = bytes + f.offset + i * width;
            uint8_t* m = member + i * width;  // members are laid out with the same widths
            switch (f.kind) {
                case Kind::U16:
                // Signed and unsigned share one path because only the bits are copied: FF FF
                // arrives as 0xFFFF, which a signed 16-bit member reads as -1.
                case Kind::S16: {
                    const auto v = static_cast<uint16_t>(get_le(p, 2));
                    std::memcpy(m, &v, 2);
                    break;
                }
                case Kind::S32: {
                    const uint32_t v = get_le(p, 4);
                    std::memcpy(m, &v, 4);
                    break;
                }
                case Kind::Byte:
                case Kind::Bytes:
                    std::memcpy(m, p, static_cast<size_t>(width));
                    break;
                case Kind::Text:
                    pasc2c(reinterpret_cast<char*>(m), p, static_cast<unsigned char>(f.size));
                    break;
            }
        }
    }
}

// The member's bytes as reading the record left them.
const uint8_t* as_read(const uint8_t* member) {
    const auto offset = member - reinterpret_cast<const uint8_t*>(&od_control);
    return reinterpret_cast<const uint8_t*>(&kit.exitinfo_read) + offset;
}

// Writes back the fields whose members the call changed; every other field keeps the bytes read
// (a text whose length byte was above its room reads as empty and would be written as such, and
// the want-chat byte of a record without its extended part reads as 0).
void give(std::span<const Field> fields, uint8_t* bytes) {
    for (const Field& f : fields) {
        const auto* member = static_cast<const uint8_t*>(f.member);
        const int width = file_width(f);
        for (int i = 0; i < f.count; ++i) {
            uint8_t* p = bytes + f.offset + i * width;
            const uint8_t* m = member + i * width;
            const auto w = static_cast<size_t>(width);
            if (f.kind == Kind::Text) {
                const auto* text = reinterpret_cast<const char*>(m);
                if (std::strncmp(text, reinterpret_cast<const char*>(as_read(m)), w) == 0) continue;
            } else if (std::memcmp(m, as_read(m), w) == 0) {
                continue;
            }
            switch (f.kind) {
                case Kind::U16:
                case Kind::S16: {
                    uint16_t v;
                    std::memcpy(&v, m, 2);
                    put_le(p, 2, v);
                    break;
                }
                case Kind::S32: {
                    uint32_t v;
                    std::memcpy(&v, m, 4);
                    put_le(p, 4, v);
                    break;
                }
                case Kind::Byte:
                case Kind::Bytes:
                    std::memcpy(p, m, w);
                    break;
                case Kind::Text:
                    c2pasc(p, static_cast<unsigned char>(f.size), reinterpret_cast<const char*>(m));
                    break;
            }
        }
    }
}

}  // namespace

bool read_exitinfo() {
    c.od_ra_info = 0;
    // A drop file DOOR_DROP_FILE names is the only file of the directory read.
    if (!kit.named_dropfile.empty()) {
        c.od_extended_info = 0;
        return false;
    }
    // No lock is taken: the BBS or another node's program may hold the file open meanwhile.
    const platform::dos::File file = platform::dos::open(makepath(kit.ipath, "exitinfo.bbs"), "rb");
    if (!file) {
        c.od_extended_info = 0;
        return false;
    }
    if (std::fread(kit.exitinfo, 1, sizeof kit.exitinfo, file.get()) != sizeof kit.exitinfo) {
        c.od_extended_info = 0;
        return false;
    }
    c.od_extended_info = 1;
    c.od_info_type = INFO_EXITINFO;
    const bool extended =
        std::fread(kit.ext_exitinfo, 1, sizeof kit.ext_exitinfo, file.get()) == sizeof kit.ext_exitinfo;
    if (platform::trace::on())
        platform::trace::note("drop", "found exitinfo.bbs (%s)",
                              extended ? "the record and its extended part" : "the record");
    c.baud = static_cast<uint16_t>(get_le(kit.exitinfo, 2));
    kit.line_speed = c.baud;
    take(kRecord, kit.exitinfo);
    c.caller_ansi = static_cast<int8_t>(c.user_attribute & 8);
    c.od_avatar = static_cast<int8_t>(c.user_attrib2 & 2);
    if (extended) {
        c.od_ra_info = 1;
        c.od_info_type = INFO_RA_EXITINFO;
        take(kExtended, kit.ext_exitinfo);
    } else {
        c.caller_wantchat = 0;
    }
    kit.exitinfo_read = od_control;
    return true;
}

void write_exitinfo() {
    // Without a loaded record the buffer is no image of the file, so nothing may be written from
    // it.
    if (!c.od_extended_info) return;
    give(kRecord, kit.exitinfo);
    // "r+b": the record is rewritten in place, never created or emptied, so bytes after it stay.
    platform::dos::File file = platform::dos::open(makepath(kit.ipath, "exitinfo.bbs"), "r+b");
    if (!file) {
        if (platform::trace::on()) platform::trace::note("drop", "could not open exitinfo.bbs to rewrite it");
        rewrite_failed("EXITINFO.BBS");
        return;
    }
    bool ok = std::fwrite(kit.exitinfo, 1, sizeof kit.exitinfo, file.get()) == sizeof kit.exitinfo;
    if (c.od_ra_info) {
        give(kExtended, kit.ext_exitinfo);
        // The extended part relies on the stream standing right behind the record, so it is
        // skipped when the first write came up short.
        ok = ok &&
             std::fwrite(kit.ext_exitinfo, 1, sizeof kit.ext_exitinfo, file.get()) == sizeof kit.ext_exitinfo;
    }
    // fflush stands on the left so that it runs even after a failed write. Buffered bytes may
    // reach the file only here, so an error such as a full disk can first show in this result.
    ok = std::fflush(file.get()) == 0 && ok;
    if (platform::trace::on())
        platform::trace::note("drop",
                              ok ? "rewrote exitinfo.bbs in place" : "could not rewrite exitinfo.bbs");
    if (!ok) rewrite_failed("EXITINFO.BBS");
}

}  // namespace kit
