// The example doors for door authors (examples/kit), run as a BBS runs them: a door.sys in the
// node, the caller on a socket pair, the sysop's console on a pseudo-terminal, both screens read
// back through the terminal emulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace testing_support {
namespace {

SessionOptions example(const std::string& name, std::string faketime = "") {
    SessionOptions options;
    options.program = test_program("example_" + name);
    options.faketime = std::move(faketime);
    return options;
}

// The attribute of the first character of text on the screen, or -1.
int attribute_at(const Screen& screen, const std::string& text) {
    const int row = screen.find_row(text);
    if (row == 0) return -1;
    return screen.cell(row, static_cast<int>(screen.row_text(row).find(text)) + 1).attribute();
}

TEST(ExampleDoors, HelloGreetsInColourTakesAKeyAndGivesMinutesBack) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 42));
    Session s(node, example("hello"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Press any key"));

    // Both screens: the greeting from row 2, column 10 (a blank, then the text), bright white on
    // blue; the minutes in yellow.
    for (Side side : {Side::Caller, Side::Sysop}) {
        EXPECT_TRUE(s.wait_for_screen(side, [](const Screen& screen) {
            return screen.row_text(2).find(" Hello, Ann Smith!") == 9 &&
                   screen.cell(2, 10).attribute() == 0x1F &&
                   attribute_at(screen, "Hello, Ann Smith!") == 0x1F &&
                   attribute_at(screen, "You have 42 minutes left today.") == 0x0E;
        })) << s.screen_dump(side);
    }
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 24, "Ann Smith")) << s.screen_dump(Side::Sysop);

    ASSERT_TRUE(s.send("k"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "You pressed k. Here are 5 more minutes. Goodbye!"));
    EXPECT_EQ(s.wait_exit(), 20);
    const auto lines = node.lines("door.sys");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "47") << "the before-exit routine's minutes are not in the drop file";
}

TEST(ExampleDoors, PageAnsweredBySysopEndsWithThanks) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 60));
    Session s(node, example("page"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    ASSERT_TRUE(s.send("a question\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Paging Sysop for Chat."));
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Sysop breaking in for chat..."));
    ASSERT_TRUE(s.send_keys("hello\r"));
    // The door's colours: the sysop's text in bright cyan.
    EXPECT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return attribute_at(screen, "hello") == 0x0B;
    })) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send_keys(keys::alt('c')));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Thanks for chatting."));
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.caller_bytes().find("No response."), std::string::npos);
}

TEST(ExampleDoors, PageUnansweredTellsTheCallerTheSysopWillSee) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 60));
    // Twenty one-second rings, run at a faster clock when libfaketime is there.
    Session s(node, example("page", faketime_library().empty() ? "" : "+0 x20"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Why would you like to chat?"));
    ASSERT_TRUE(s.send("a question\r"));
    ASSERT_TRUE(
        s.wait_for_text(Side::Caller, "The sysop will see that you paged.", std::chrono::seconds(30)));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "[Want-Chat]")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait_exit(), 0);
}

// The wall (C) and guestbook (C++) doors: the project's own build of them, or, with
// ZM_KIT_DOORS naming a directory, the ones `make kit-check` built there from the installed kit.
SessionOptions kit_door(const std::string& name, std::string faketime = "") {
    SessionOptions options = example(name, std::move(faketime));
    if (const char* dir = std::getenv("ZM_KIT_DOORS"); dir && *dir) {
        options.program = std::string(dir) + "/" + name;
        // Where the installed kit's shared library is, for a staged install.
        if (const char* libs = std::getenv("LD_LIBRARY_PATH"); libs && *libs)
            options.env.push_back({"LD_LIBRARY_PATH", libs});
    }
    return options;
}

// A SAUCE record as an art editor appends it, with one comment line.
std::string sauce_tail() {
    std::string comments = "COMNT" + std::string(64, 'c');
    std::string record = "SAUCE00The Wall";
    record.resize(128, ' ');
    record[104] = 1;
    return "\x1a" + comments + record;
}

std::vector<std::string> numbered(const std::string& text, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(text + " " + std::to_string(i));
    return lines;
}

TEST(KitExampleDoors, WallInCShowsArtCountsDownAndTakesALine) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 60));
    node.write("WALL.ANS", "\x1b[1;33mWELCOME TO THE WALL\x1b[0m\r\n" + sauce_tail());
    node.write_lines("WALL.TXT", numbered("Old caller: line", 30));
    SessionOptions options = kit_door("wall");
    options.env.push_back({"DOOR_LOG", node.path("wall.log").string()});
    Session s(node, options);

    // The art without its record, in its colours, and a countdown the door waits out itself.
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "WELCOME TO THE WALL"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "The wall opens in 2 s")) << s.screen_dump(Side::Caller);
    EXPECT_EQ(s.caller_bytes().find("SAUCE00"), std::string::npos);
    EXPECT_EQ(s.caller_bytes().find("COMNT"), std::string::npos);
    for (Side side : {Side::Caller, Side::Sysop}) {
        EXPECT_TRUE(s.wait_for_screen(side, [](const Screen& screen) {
            return attribute_at(screen, "WELCOME TO THE WALL") == 0x0E;
        })) << s.screen_dump(side);
    }

    // The lightbar: pipe-coded title, the bar on the first choice, then on the second.
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Write on the wall", std::chrono::seconds(20)));
    EXPECT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return attribute_at(screen, "The Wall") == 0x0E && attribute_at(screen, "(cursor keys") == 0x08 &&
               screen.cell(4, 10).attribute() == 0x1F && screen.cell(5, 10).attribute() == 0x07 &&
               screen.row_text(5).find("Write on the wall") == 9;
    })) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send(keys::kDown));
    ASSERT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return screen.cell(5, 10).attribute() == 0x1F && screen.cell(4, 10).attribute() == 0x07;
    })) << s.screen_dump(Side::Caller);

    // The field: its colour, the literal |, the cursor keys inside it.
    ASSERT_TRUE(s.send(keys::kEnter));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "| is fine")) << s.screen_dump(Side::Caller);
    EXPECT_EQ(s.cell(Side::Caller, 11, 1).attribute(), 0x1F);
    ASSERT_TRUE(s.send("ello all"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 11, "ello all"));
    ASSERT_TRUE(s.send(std::string(keys::kHome) + "H" + std::string(5, 'x')));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 11, "Hxxxxxello all"));
    std::string fix;
    for (int i = 0; i < 5; ++i) fix += "\x7f";  // Backspace (DEL) takes the x's back
    for (int i = 0; i < 5; ++i) fix += std::string(keys::kRight);
    ASSERT_TRUE(s.send(fix + "w" + std::string(keys::kEnd) + "!"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 11, "Hello wall!")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send(keys::kEnter));
    ASSERT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return screen.contains("Read the wall") && !screen.contains("Hello wall!");
    })) << s.screen_dump(Side::Caller);
    EXPECT_EQ(node.lines("WALL.TXT").back(), "Ann Smith: Hello wall!");

    // Reading it (hot key R): a screen at a time; N at the more-prompt stops.
    ASSERT_TRUE(s.send("r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "-- More --")) << s.screen_dump(Side::Caller);
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "Old caller: line 22"));
    EXPECT_EQ(s.caller_bytes().find("Old caller: line 23"), std::string::npos);
    ASSERT_TRUE(s.send("n"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Press a key.")) << s.screen_dump(Side::Caller);
    EXPECT_EQ(s.caller_bytes().find("Ann Smith: Hello wall!"), std::string::npos);

    // The door's own name on the sysop's help line.
    ASSERT_TRUE(s.send_keys(keys::kF9));
    EXPECT_TRUE(s.wait_for_row_text(Side::Sysop, 25, "  wall 1.0  Sysop keys: F1 leaves this help."))
        << s.screen_dump(Side::Sysop);

    ASSERT_TRUE(s.send("k"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Read the wall"));
    ASSERT_TRUE(s.send("q"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "Thanks for writing on the wall."));
    EXPECT_EQ(s.wait_exit(), 10);

    const std::string log = node.read("wall.log");
    for (const char* want :
         {" node 1 Ann Smith INFO  came to the wall with 3", " node 1 Ann Smith INFO  wrote: Hello wall!\n",
          " node 1 Ann Smith INFO  left the wall\n"})
        EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
}

TEST(KitExampleDoors, GuestbookInCppShowsAClockTakesASignatureAndPages) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 60));
    node.write_lines("GUESTBK.TXT", numbered("Visitor wrote: hello", 25));
    SessionOptions options = kit_door("guestbook");
    options.env.push_back({"DOOR_LOG", node.path("guestbook.log").string()});
    Session s(node, options);

    // The clock counts the seconds while the door waits for a key.
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 1, "time left 60:00")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 1, "time left 59:5")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("x"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Sign the book"));
    EXPECT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return screen.cell(3, 5).attribute() == 0x30 && screen.cell(4, 5).attribute() == 0x03 &&
               attribute_at(screen, "The Guestbook") == 0x0B;
    })) << s.screen_dump(Side::Caller);

    // Signing: the name field starts with the caller's name; Esc in it signs nothing.
    ASSERT_TRUE(s.send("s"));
    ASSERT_TRUE(s.wait_for_row_text(Side::Caller, 8, "Name:     Ann Smith")) << s.screen_dump(Side::Caller);
    EXPECT_EQ(s.cell(Side::Caller, 8, 11).attribute(), 0x1E);
    ASSERT_TRUE(s.send("\x7f\x7f\x7f\x7f"));
    ASSERT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return screen.row_text(8).find("Name:     Ann S") == 0 &&
               screen.row_text(8).find("Ann Sm") == std::string::npos;
    })) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send(".\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Greeting:"));
    ASSERT_TRUE(s.send("Hi all\r"));
    ASSERT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return screen.contains("Sign the book") && !screen.contains("Greeting:");
    })) << s.screen_dump(Side::Caller);
    EXPECT_EQ(node.lines("GUESTBK.TXT").back(), "Ann S. wrote: Hi all");
    ASSERT_TRUE(s.send("s"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Name:"));
    ASSERT_TRUE(s.send(keys::kEscape));
    ASSERT_TRUE(s.wait_for_screen(Side::Caller, [](const Screen& screen) {
        return screen.contains("Sign the book") && !screen.contains("Name:");
    })) << s.screen_dump(Side::Caller);
    EXPECT_EQ(node.lines("GUESTBK.TXT").size(), 26u);

    // Reading: C at the more-prompt shows the rest without stopping.
    ASSERT_TRUE(s.send("r"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "-- More --")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.send("c"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Ann S. wrote: Hi all")) << s.screen_dump(Side::Caller);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Press a key."));
    ASSERT_TRUE(s.send("k"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Sign the book"));
    ASSERT_TRUE(s.send(std::string(keys::kUp) + "\r"));  // from the first choice round to Goodbye
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "Come back soon."));
    EXPECT_EQ(s.wait_exit(), 11);

    const std::string log = node.read("guestbook.log");
    for (const char* want : {" INFO  opened the guestbook\n", " INFO  signed as Ann S.\n",
                             " INFO  did not sign\n", " INFO  closed the guestbook\n"})
        EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
}

// Both doors replace the kit's time warning with their own line at a row of their screen, each
// minute of the last three, until the kit's time-up text ends the call (errorlevel 3).
TEST(KitExampleDoors, TimeWarningIsTheDoorsOwn) {
    if (faketime_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
    const struct {
        const char* door;
        int row;
        const char* text;  // "%d" the minutes
        int attribute;
    } cases[] = {
        {"wall", 20, "Only %d minute%s left today, ", 0x0C},
        {"guestbook", 22, "The book closes in %d minute%s.", 0x0D},
    };
    for (const auto& c : cases) {
        Node node;
        node.write_lines("door.sys", door_sys_short("ANN SMITH", 4));
        Session s(node, kit_door(c.door, "+0 x40"));
        ASSERT_TRUE(s.wait_for_text(Side::Caller, "left")) << c.door << s.screen_dump(Side::Caller);
        ASSERT_TRUE(s.send("x"));
        for (int minutes : {3, 2, 1}) {
            char text[80];
            std::snprintf(text, sizeof text, c.text, minutes, minutes == 1 ? "" : "s");
            EXPECT_TRUE(s.wait_for_bytes(text, std::chrono::seconds(30))) << c.door << " " << text;
            ASSERT_TRUE(s.send("x"));  // a key no menu takes keeps the inactivity limit away
        }
        EXPECT_EQ(s.wait_exit(std::chrono::seconds(30)), 3) << c.door;
        EXPECT_TRUE(s.wait_for_text(Side::Caller, "Sorry, you have used up your time for today"));
        EXPECT_EQ(s.caller_bytes().find("Warning, only"), std::string::npos) << c.door;
        EXPECT_EQ(s.cell(Side::Caller, c.row, 1).attribute(), c.attribute)
            << c.door << s.screen_dump(Side::Caller);
    }
}

}  // namespace
}  // namespace testing_support
