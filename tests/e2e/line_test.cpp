// The caller's line options end to end: a UTF-8 caller sees the door's screens with the same
// glyphs as the sysop and types UTF-8 that arrives whole however it is cut; a telnet caller's
// commands never reach the door.
#include <gtest/gtest.h>

#include <string>

#include "e2e_harness.h"

namespace testing_support {
namespace {

// Rows 1 to 23 of the two screens hold the same glyphs, and the caller's shows the text.
bool same_glyphs(const Screen& caller, const Screen& sysop, const std::string& text) {
    bool shown = false;
    for (int row = 1; row <= 23; ++row) {
        // Rows 24 and 25 are left out because the sysop's screen keeps its status lines there,
        // which the caller never gets.
        for (int col = 1; col <= kScreenColumns; ++col) {
            if (caller.cell(row, col).text() != sysop.cell(row, col).text()) return false;
        }
        // A match on one row is enough, but the loop runs on so that a later differing cell can
        // still fail the comparison. Two equal screens without the text give false, so blank
        // screens at the start do not pass.
        shown = shown || caller.row_text(row).find(text) != std::string::npos;
    }
    return shown;
}

TEST(LineUtf8, TheMainScreenShowsTheSameGlyphsAsOnTheSysopsConsole) {
    Node node;
    node.write_config({{"Board 1", "555-0101", "Town 1", "LISTS\\B1.BBS"}});
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    SessionOptions o;
    o.line_options = "utf8";
    o.caller_utf8 = true;
    Session s(node, o);
    EXPECT_TRUE(s.wait_for_screens([](const Screen& caller, const Screen& sysop) {
        return same_glyphs(caller, sysop, "SEARCH STR:");
    })) << "caller:\n"
        << s.screen_dump(Side::Caller) << "sysop:\n"
        << s.screen_dump(Side::Sysop);
    s.hang_up();
    EXPECT_EQ(s.wait_exit(), 1);  // carrier lost
}

TEST(LineUtf8, FrameAndBlockGlyphsArriveAsUnicode) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    SessionOptions o;
    o.program = test_program("drawscreen");
    o.args = {"ansi"};
    o.line_options = "utf8";
    o.caller_utf8 = true;
    Session s(node, o);
    EXPECT_TRUE(s.wait_for_screens([](const Screen& caller, const Screen& sysop) {
        // These are the box corner with its top edge and the full block that drawscreen writes as
        // bytes 0xC9 0xCD 0xCD and 0xDB.
        return same_glyphs(caller, sysop, "\u2554\u2550\u2550") && same_glyphs(caller, sysop, "\u2588");
    })) << "caller:\n"
        << s.screen_dump(Side::Caller) << "sysop:\n"
        << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(LineUtf8, TypedUtf8ArrivesWholeCutAtEveryPoint) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    SessionOptions o;
    o.program = test_program("kit_echo");
    o.line_options = "utf8";
    o.caller_utf8 = true;
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_bytes("ready\n\r"));
    const std::string typed = "\u00E9\u2500";  // code page 437 0x82 and 0xC4
    std::string expected = "ready\n\r";
    // The string is five bytes, two for the first character and three for the second. Cut 1 splits
    // the first, cuts 3 and 4 split the second, cut 2 falls between them, and cuts 0 and 5 leave
    // one of the sends empty.
    for (size_t cut = 0; cut <= typed.size(); ++cut) {
        ASSERT_TRUE(s.send(typed.substr(0, cut)));
        ASSERT_TRUE(s.send(typed.substr(cut)));
        ASSERT_TRUE(s.send("|"));
        // The expected text grows with each round, so a stray or lost byte from an earlier cut
        // also fails the later ones.
        expected += "[\u00E9][\u2500][|]";
        ASSERT_TRUE(s.wait_for_bytes(expected)) << "cut at " << cut << ": " << s.caller_bytes();
    }
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(LineTelnet, CommandsAreStrippedAndByte255Doubled) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    SessionOptions o;
    o.program = test_program("kit_echo");
    o.line_options = "telnet";
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_bytes("ready\n\r"));
    EXPECT_EQ(s.caller_bytes().rfind("\xFF\xFB\x01\xFF\xFB\x03", 0), 0u);  // WILL ECHO, WILL SGA first
    // DO ECHO, then "a", a terminal-type subnegotiation closed by 0xFF 0xF0, then "b" and a
    // doubled 255 that stands for one data byte. The literal is split before "a" and "b" because
    // both are hex digits and would otherwise be read into the escape before them.
    ASSERT_TRUE(
        s.send("\xFF\xFD\x01"
               "a\xFF\xFA\x18\x01\xFF\xF0"
               "b\xFF\xFF"));
    // The door echoes a single 255 between the brackets, and the line doubles it again on the way
    // out.
    EXPECT_TRUE(s.wait_for_bytes("[a][b][\xFF\xFF]")) << s.caller_bytes();
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

// DOOR32.SYS comm type 2 hands the door a telnet socket: a real telnet client answers the
// door's offers, sends no-operations and its window size, and doubles a typed byte 255. With
// DOOR_LINE unset the door speaks telnet there, so the search box holds what was typed and
// nothing of the commands (raw, the window size's 'P' would have been stored: CARPDS).
TEST(LineTelnet, Door32TelnetSocketKeepsCommandsOutOfTheSearch) {
    Node node;
    node.write("door32.sys", "2\n3\n38400\nTest BBS\n1\nJOE CALLER\njoe\n20\n50\n1\n1\n");
    node.write_config({{"Board 1", "555-0101", "Town 1", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"CARDS.ZIP     1024  01-02-94  a card game",
                                      "CARPDS.ZIP    2048  01-02-94  not what was typed"});
    SessionOptions o;
    o.set_door_line = false;  // the line comes from the drop file: descriptor 3 is the socket
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "START")) << s.screen_dump(Side::Caller) << s.stderr_text();
    EXPECT_EQ(s.caller_bytes().rfind("\xFF\xFB\x01\xFF\xFB\x03", 0), 0u);  // WILL ECHO, WILL SGA first
    ASSERT_TRUE(s.send("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F"));           // DO ECHO, DO SGA, WILL NAWS
    ASSERT_TRUE(s.send("s"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Sysop, 4, "ENTER SEARCH STRING:")) << s.screen_dump(Side::Sysop);
    using namespace std::string_literals;  // the window size holds NUL bytes
    ASSERT_TRUE(
        s.send("ca\xFF\xF1"s                             // NOP
               "r\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"s  // NAWS 80 x 25
               "d\xFF\xFF"s                              // a typed 255 (not a character of the box)
               "s\r"s));
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "SEARCH COMPLETED")) << s.screen_dump(Side::Sysop);
    EXPECT_EQ(s.row_text(Side::Sysop, 7), "  SEARCH STR: CARDS");
    EXPECT_EQ(s.row_text(Side::Sysop, 11), "CARDS.ZIP     1024  01-02-94  a card game");
    EXPECT_EQ(s.row_text(Side::Sysop, 12), "");
    EXPECT_TRUE(s.wait_for_row_text(Side::Caller, 11, "CARDS.ZIP     1024")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send(" q"));  // past the end-of-list texts, then QUIT at the menu
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
}

// An explicit DOOR_LINE still decides: fd:3 without the option carries the bytes raw.
TEST(LineTelnet, DoorLineOverridesDoor32TelnetSocket) {
    Node node;
    node.write("door32.sys", "2\n3\n38400\nTest BBS\n1\nJOE CALLER\njoe\n20\n50\n1\n1\n");
    SessionOptions o;
    o.program = test_program("kit_echo");
    o.line_options = "";  // DOOR_LINE=fd:3
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_bytes("ready\n\r")) << s.stderr_text();
    EXPECT_EQ(s.caller_bytes().find("\xFF\xFB"), std::string::npos);  // no offers
    ASSERT_TRUE(s.send("a\xFF\xF1"));
    EXPECT_TRUE(s.wait_for_bytes("[a][\xFF][\xF1]")) << s.caller_bytes();
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(LineTransmit, WhatWasSentLeavesBeforeTheSysopsShellRuns) {
    Node node;
    node.write_lines("DORINFO1.DEF", dorinfo("JOHN", "DOE", 60));
    SessionOptions o;
    o.program = test_program("kit_echo");
    o.env = {{"COMSPEC", "/bin/sh"}, {"PS1", "shell> "}};
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_bytes("ready\n\r"));
    ASSERT_TRUE(s.send_keys(keys::alt('j')));
    // The prompt shows that the shell is already running when the caller's bytes are checked.
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "shell>")) << s.screen_dump(Side::Sysop);
    EXPECT_TRUE(s.wait_for_bytes("Please wait a moment...")) << s.caller_bytes();
    ASSERT_TRUE(s.send_keys("exit\r"));
    EXPECT_TRUE(s.wait_for_bytes("Thanks for waiting")) << s.caller_bytes();
    ASSERT_TRUE(s.send("Q"));
    EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
}  // namespace testing_support
