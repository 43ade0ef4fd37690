// The EXITINFO.BBS caller record: read after the text drop file, every field by offset, and
// rewritten in place at shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit_globals.h"
#include "node_dir.h"

using testing_support::lines;

namespace {

// Bytes of the basic record, offsets 0 to 475. A file one byte shorter is not taken as a record at
// all.
constexpr size_t kRecord = 476;
// 1493 bytes. The reader wants the extended part whole: at 1492 bytes the file still counts as the
// basic record alone.
constexpr size_t kFull = 476 + 1017;

// A record built byte by byte, little-endian.
struct Bytes {
    std::vector<uint8_t> b;
    explicit Bytes(size_t size, uint8_t fill = 0) : b(size, fill) {}
    // The low byte goes first whatever the host's byte order: 19200 is 0x4B00 and is stored as 00
    // 4B. Writing byte by byte also allows odd offsets such as 179. Nothing checks the range, so
    // the vector must already reach past at + 1.
    void u16(size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void u32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Stores a length byte and then the characters, with no terminator. Bytes of the field behind
    // the text keep their old content, which the byte-for-byte comparisons rely on. The text must
    // fit both its field and the one-byte length.
    void str(size_t at, const std::string& text) {
        b[at] = static_cast<uint8_t>(text.size());
        std::memcpy(&b[at + 1], text.data(), text.size());
    }
    std::string text() const { return std::string(b.begin(), b.end()); }
};

constexpr size_t X = kRecord;  // offsets of the extended part start here

// A full record with a distinct value in every field and a pattern in the spans kept as read.
Bytes sample_record(size_t size = kFull) {
    // Built at full length even for a shorter request, because the lines below store up to X + 916
    // without range checks. The cut to the requested size comes last.
    Bytes r(std::max(size, kFull));
    // Gives A0 to A6 repeating every seven bytes, never zero, so a field cleared by mistake
    // differs from what was there.
    for (size_t i = 0; i < r.b.size(); ++i) r.b[i] = static_cast<uint8_t>(0xA0 + i % 7);
    r.u16(0, 19200);
    r.u32(2, 123456789);
    r.str(6, "LAST CALLER");
    r.str(170, "01-01-90");
    // Both counter tables are consecutive words: hour 23 lies at 179 + 46 = 225, and the seven
    // days follow at 227.
    for (int h = 0; h < 24; ++h) r.u16(179 + 2 * h, static_cast<uint16_t>(100 + h));
    for (int d = 0; d < 7; ++d) r.u16(227 + 2 * d, static_cast<uint16_t>(200 + d));
    r.str(241, "ANN CALLER");
    r.str(277, "OSLO");
    r.str(303, "SECRET");
    r.str(319, "555-0001");
    r.str(332, "555-0002");
    r.str(345, "12:34");
    r.str(351, "02-02-99");
    r.b[360] = 0x0E;
    r.b[361] = 1, r.b[362] = 2, r.b[363] = 3, r.b[364] = 4;
    // Thirteen consecutive words from offset 365. The fifth, 1005, is at 365 + 8 = 373 and comes
    // back as user_security.
    const uint16_t words[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013};
    for (int i = 0; i < 13; ++i) r.u16(365 + 2 * i, words[i]);
    r.b[391] = 0x33;
    r.b[392] = 0x02;
    r.b[399] = 0x44;
    r.str(400, "03:00");
    r.b[406] = 0x55;
    r.b[407] = 0x7F;
    r.b[408] = 1;
    r.str(409, "03-03-99");
    r.b[418] = 1;
    r.b[419] = 0;
    r.str(420, "11:11");
    r.str(426, "04-04-99");
    r.u16(435, 45);
    // Has the top bit set so that the reading side must treat it as signed: it has to come back as
    // -2.
    r.u32(437, 0xFFFFFFFE);
    r.u32(441, 77777);
    r.u16(445, 0x8001);
    r.u16(447, 2);
    r.u16(449, 3);
    r.u16(451, 4);
    r.str(453, "10:10");
    r.str(459, "LOGONPW");
    r.b[475] = 1;
    {
        r.u16(X + 0, 0xFFFF);
        // Fifty slots of nine bytes, a length and up to eight characters. Slot 49 starts at X +
        // 443 and ends at X + 451, directly before the stack pointer.
        for (int i = 0; i < 50; ++i) r.str(X + 2 + 9 * i, "MENU" + std::to_string(i));
        r.b[X + 452] = 7;
        r.str(X + 453, "ANNIE");
        // Fills its field completely: the characters end at X + 569 and the next length byte is at
        // X + 570.
        r.str(X + 489, std::string(80, 'c'));
        r.str(X + 570, "05-05-95");
        for (int i = 0; i < 25; ++i) r.b[X + 579 + i] = static_cast<uint8_t>(i);
        r.str(X + 604, "06-06-66");
        r.str(X + 613, "07-07-07");
        r.b[X + 622] = 80;
        r.b[X + 706] = 1;
        r.b[X + 707] = 1;
        r.b[X + 708] = 0;
        r.str(X + 709, "ANSI,24,80");
        r.str(X + 750, "ZMO");
        r.str(X + 791, "CHT");
        r.str(X + 832, "NONE");
        r.str(X + 873, "TERMINAL 1.0");
        r.b[X + 914] = 9;
        r.b[X + 915] = 10;
        r.b[X + 916] = 11;
    }
    // Cuts the record for the short-file cases. A size above kFull was already allocated at the
    // top, so its tail holds the pattern and not zeros.
    r.b.resize(size);
    return r;
}

class ExitInfo : public testing_support::NodeDirTest {
  protected:
    void SetUp() override {
        NodeDirTest::SetUp();
        write("door.sys", door_sys_);
    }
    // Start-up's reading step: the text drop file, then the record.
    void start() {
        ASSERT_EQ(exit_code_of([] { kit::read_dropfile(); }), -1);
    }
    const std::string door_sys_ = lines({"JOHN DOE", "1", "2400", "30", "GR"});
};

TEST_F(ExitInfo, EveryFieldIsReadFromItsOffset) {
    write("EXITINFO.BBS", sample_record().text());
    start();
    const auto& c = od_control;
    EXPECT_EQ(c.od_info_type, INFO_RA_EXITINFO);
    EXPECT_EQ(c.od_extended_info, 1);
    EXPECT_EQ(c.od_ra_info, 1);
    EXPECT_EQ(c.baud, 19200);
    EXPECT_EQ(c.system_calls, 123456789);
    EXPECT_STREQ(c.system_last_caller, "LAST CALLER");
    EXPECT_STREQ(c.timelog_start_date, "01-01-90");
    EXPECT_EQ(c.timelog_busyperhour[0], 100);
    EXPECT_EQ(c.timelog_busyperhour[23], 123);
    EXPECT_EQ(c.timelog_busyperday[0], 200);
    EXPECT_EQ(c.timelog_busyperday[6], 206);
    EXPECT_STREQ(c.user_name, "ANN CALLER");  // no capitalising here
    EXPECT_STREQ(c.user_location, "OSLO");
    EXPECT_STREQ(c.user_password, "SECRET");
    EXPECT_STREQ(c.user_dataphone, "555-0001");
    EXPECT_STREQ(c.user_homephone, "555-0002");
    EXPECT_STREQ(c.user_lasttime, "12:34");
    EXPECT_STREQ(c.user_lastdate, "02-02-99");
    EXPECT_EQ(c.user_attribute, 0x0E);
    EXPECT_EQ(c.user_flags[0], 1);
    EXPECT_EQ(c.user_flags[3], 4);
    // The members stand in the order of their offsets, 365 to 389, so index i pairs with the value
    // 1001 + i written by sample_record.
    const uint16_t* words[] = {&c.user_credit,       &c.user_pending,  &c.user_messages, &c.user_lastread,
                               &c.user_security,     &c.user_numcalls, &c.user_uploads,  &c.user_downloads,
                               &c.user_upk,          &c.user_downk,    &c.user_todayk,   &c.user_time_used,
                               &c.user_screen_length};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(*words[i], 1001 + i) << "word " << i;
    EXPECT_EQ(c.user_last_pwdchange, 0x33);
    EXPECT_EQ(c.user_attrib2, 0x02);
    EXPECT_EQ(c.event_status, 0x44);
    EXPECT_STREQ(c.event_starttime, "03:00");
    EXPECT_EQ(c.event_errorlevel, 0x55);
    EXPECT_EQ(c.event_days, 0x7F);
    EXPECT_EQ(c.event_force, 1);
    EXPECT_STREQ(c.event_last_run, "03-03-99");
    EXPECT_EQ(c.caller_netmailentered, 1);
    EXPECT_EQ(c.caller_echomailentered, 0);
    EXPECT_STREQ(c.caller_logintime, "11:11");
    EXPECT_STREQ(c.caller_logindate, "04-04-99");
    EXPECT_EQ(c.caller_timelimit, 45);
    EXPECT_EQ(c.caller_loginsec, -2);
    EXPECT_EQ(c.caller_credit, 77777);
    // The stored word 0x8001 must come back as -32767, not 32769.
    EXPECT_EQ(c.caller_userrecord, static_cast<int16_t>(0x8001));
    EXPECT_EQ(c.caller_readthru, 2);
    EXPECT_EQ(c.caller_numpages, 3);
    EXPECT_EQ(c.caller_downlimit, 4);
    EXPECT_STREQ(c.caller_timeofcreation, "10:10");
    EXPECT_STREQ(c.caller_logonpassword, "LOGONPW");
    EXPECT_EQ(c.caller_wantchat, 1);
    // The attribute byte 0x0E at offset 360 has the bit of value 8 set, and the member holds that
    // bit's value rather than 1.
    EXPECT_EQ(c.caller_ansi, 8);
    EXPECT_EQ(c.od_avatar, 2);

    // Stored as 0xFFFF, so this also checks that the word is read as signed.
    EXPECT_EQ(c.ra_deducted_time, -1);
    EXPECT_STREQ(c.ra_menustack[0], "MENU0");
    EXPECT_STREQ(c.ra_menustack[49], "MENU49");
    EXPECT_EQ(c.ra_menustackpointer, 7);
    EXPECT_STREQ(c.ra_userhandle, "ANNIE");
    EXPECT_EQ(c.ra_comment, std::string(80, 'c'));
    EXPECT_STREQ(c.ra_firstcall, "05-05-95");
    EXPECT_EQ(c.ra_combinedrecord[24], 24);
    EXPECT_STREQ(c.ra_birthday, "06-06-66");
    EXPECT_STREQ(c.ra_subdate, "07-07-07");
    EXPECT_EQ(c.ra_screenwidth, 80);
    EXPECT_EQ(c.ra_error_free, 1);
    EXPECT_EQ(c.ra_sysop_next, 1);
    EXPECT_EQ(c.ra_emsi_session, 0);
    EXPECT_STREQ(c.ra_emsi_crtdef, "ANSI,24,80");
    EXPECT_STREQ(c.ra_emsi_protocols, "ZMO");
    EXPECT_STREQ(c.ra_emsi_capabilities, "CHT");
    EXPECT_STREQ(c.ra_emsi_requests, "NONE");
    EXPECT_STREQ(c.ra_emsi_software, "TERMINAL 1.0");
    EXPECT_EQ(c.ra_hold_attr1, 9);
    EXPECT_EQ(c.ra_hold_attr2, 10);
    EXPECT_EQ(c.ra_hold_len, 11);
}

TEST_F(ExitInfo, UnchangedMembersWriteTheSameBytesAndTheTextFileStays) {
    const Bytes record = sample_record(kFull + 7);
    write("exitinfo.bbs", record.text());
    start();
    kit::write_exitinfo();
    kit::write_dropfile();
    EXPECT_EQ(read("exitinfo.bbs"), record.text());
    EXPECT_EQ(read("door.sys"), door_sys_);
}

TEST_F(ExitInfo, ChangedMembersLandAtTheirOffsetsAndNothingElseMoves) {
    Bytes expected = sample_record();
    write("exitinfo.bbs", expected.text());
    start();
    auto& c = od_control;
    c.caller_timelimit = -3;
    c.user_security = 0;
    c.system_calls = 0x01020304;
    c.timelog_busyperday[6] = 9;
    std::strcpy(c.user_name, std::string(35, 'N').c_str());
    std::strcpy(c.user_location, "");
    std::strcpy(c.ra_menustack[49], "TOP");
    c.ra_sysop_next = 0;
    c.caller_ansi = 0;  // only user_attribute carries the ANSI bit back
    c.baud = 2400;      // offset 0 keeps the speed read
    kit::write_exitinfo();

    expected.u16(435, static_cast<uint16_t>(-3));
    expected.u16(373, 0);
    expected.u32(2, 0x01020304);
    expected.u16(227 + 12, 9);
    expected.str(241, std::string(35, 'N'));  // length 35, no terminator: offset 277 is the next field
    expected.b[277] = 0;                      // empty location: length 0, old characters stay
    expected.str(X + 2 + 9 * 49, "TOP");
    expected.b[X + 707] = 0;
    EXPECT_EQ(read("exitinfo.bbs"), expected.text());
}

TEST_F(ExitInfo, RecordSizes) {
    struct Case {
        size_t size;
        bool record;
        bool extended;
    } cases[] = {{0, false, false},   {475, false, false}, {476, true, false}, {1000, true, false},
                 {1492, true, false}, {1493, true, true},  {1600, true, true}};
    for (const auto& c : cases) {
        kit::reset_for_tests();
        write("door.sys", door_sys_);
        const Bytes record = sample_record(c.size);
        write("Exitinfo.Bbs", record.text());
        start();
        const int8_t type = c.extended ? INFO_RA_EXITINFO : c.record ? INFO_EXITINFO : INFO_DOOR_SYS_SHORT;
        EXPECT_EQ(od_control.od_info_type, type) << c.size;
        EXPECT_EQ(od_control.od_extended_info, c.record ? 1 : 0) << c.size;
        EXPECT_EQ(od_control.od_ra_info, c.extended ? 1 : 0) << c.size;
        if (c.record) {
            // Without the extended part the paging flag is cleared whatever byte 475 held.
            EXPECT_EQ(od_control.caller_wantchat, c.extended ? 1 : 0) << c.size;
            EXPECT_EQ(od_control.caller_timelimit, 45) << c.size;
        } else {
            EXPECT_EQ(od_control.caller_timelimit, 30) << c.size;  // door.sys stands
        }
        od_control.caller_timelimit = 50;
        kit::write_exitinfo();
        kit::write_dropfile();
        const std::string after = read("Exitinfo.Bbs");
        ASSERT_EQ(after.size(), c.size);  // neither emptied nor grown
        if (c.record) {
            EXPECT_EQ(static_cast<uint8_t>(after[435]), 50) << c.size;
            EXPECT_EQ(after.substr(kRecord), record.text().substr(kRecord)) << c.size;
            // The minutes are the one change: byte 475 among the rest stays, also where it read as 0.
            std::string expected = record.text();
            expected[435] = 50;
            expected[436] = 0;
            EXPECT_EQ(after, expected) << c.size;
            EXPECT_EQ(read("door.sys"), door_sys_) << c.size;
        } else {
            EXPECT_EQ(after, record.text()) << c.size;
            EXPECT_NE(read("door.sys"), door_sys_) << c.size;
        }
    }
}

// A text whose length byte is above its room reads as empty; a rewrite that left it so gives the
// BBS its bytes back, and one that set a name writes it.
TEST_F(ExitInfo, LengthByteAboveTheFieldGivesAnEmptyTextKeptAsRead) {
    Bytes record = sample_record(kRecord);
    record.b[241] = 40;
    record.b[303] = 200;  // the password
    write("exitinfo.bbs", record.text());
    start();
    EXPECT_STREQ(od_control.user_name, "");
    EXPECT_STREQ(od_control.user_password, "");
    kit::write_exitinfo();
    EXPECT_EQ(read("exitinfo.bbs"), record.text());
    std::strcpy(od_control.user_name, "Ann Lee");
    kit::write_exitinfo();
    const std::string after = read("exitinfo.bbs");
    EXPECT_EQ(after[241], 7);
    EXPECT_EQ(after.substr(242, 7), "Ann Lee");
    EXPECT_EQ(static_cast<uint8_t>(after[303]), 200);
}

TEST_F(ExitInfo, RecordIsNotCreatedAtShutdown) {
    write("exitinfo.bbs", sample_record().text());
    start();
    std::filesystem::remove(path("exitinfo.bbs"));
    kit::write_exitinfo();
    EXPECT_EQ(files(), std::vector<std::string>{"door.sys"});
}

TEST_F(ExitInfo, ChainTxtBeforeTheRecordIsNotRewritten) {
    std::filesystem::remove(path("door.sys"));
    ASSERT_TRUE(copy_sample("esterian-CHAIN.TXT", "chain.txt"));
    const std::string chain = read("chain.txt");
    write("exitinfo.bbs", sample_record(kRecord).text());
    start();
    EXPECT_EQ(od_control.od_info_type, INFO_EXITINFO);
    kit::write_exitinfo();
    kit::write_dropfile();
    EXPECT_EQ(read("chain.txt"), chain);
}

}  // namespace
