// The input field, the menus, shown files and pipe colour codes as the caller's line gets them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_fixture.h"
#include "kit_globals.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "remote_call_fixture.h"
#include "temp_dir.h"

namespace {

using testing_support::FakeLineState;

// Fixture for screens played against a remote caller with ANSI. A test queues the keys with type()
// before it calls the kit, because nothing adds keys while the call runs, then takes the bytes
// sent with take_sent() and compares them.
class KitScreensTest : public testing_support::RemoteCallTest {
  protected:
    void SetUp() override {
        RemoteCallTest::SetUp();
        od_control.caller_ansi = 1;
        od_control.user_screen_length = 4;
    }
    void type(const std::string& bytes) {
        line_->typed.insert(line_->typed.end(), bytes.begin(), bytes.end());
    }
    // Taking also empties the record, so a call whose result is ignored serves to discard the
    // bytes of the set-up.
    std::string take_sent() {
        std::string s = line_->sent;
        line_->sent.clear();
        return s;
    }
};

// The field at row 5, column 10: what it leaves in the string, what it answers, and the last
// drawing of it the caller got (the cursor's place after it).
TEST_F(KitScreensTest, FieldEditsScrollsMasksAndCancels) {
    // The field keeps a cell for the cursor after the last character: with width 3, "abcd" shows
    // as "cd " with the cursor in column 12. In the editing case "abc" loses its b to Home, Right
    // and Delete, gains X there, and End then puts "!" last, giving "aXc!".
    const struct {
        const char* name;
        int max_len, width;
        const char* start;
        char mask;
        std::string typed;
        int result;
        std::string text;
        std::string last_drawing;
    } cases[] = {
        {"typed", 10, 5, "", 0, "abc\r", OD_FIELD_ENTER, "abc", "\x1b[5;10Habc  \x1b[5;13H"},
        {"default kept", 10, 5, "Ann", 0, "\r", OD_FIELD_ENTER, "Ann", "\x1b[5;10HAnn  \x1b[5;13H"},
        {"scrolled", 10, 3, "", 0, "abcd\r", OD_FIELD_ENTER, "abcd", "\x1b[5;10Hcd \x1b[5;12H"},
        {"cursor keys and delete", 10, 5, "abc", 0, "\x1b[H\x1b[C\x1b[3~X\x1b[F!\r", OD_FIELD_ENTER, "aXc!",
         "\x1b[5;10HaXc! \x1b[5;14H"},
        {"backspace as DEL", 10, 5, "abc", 0, "\x7f\r", OD_FIELD_ENTER, "ab", "\x1b[5;10Hab   \x1b[5;12H"},
        {"password", 10, 5, "", '*', "pw\r", OD_FIELD_ENTER, "pw", "\x1b[5;10H**   \x1b[5;12H"},
        {"escape gives the default", 10, 5, "Ann", 0, "xyz\x1b", OD_FIELD_ESCAPE, "Ann",
         "\x1b[5;10Hnxyz \x1b[5;14H"},
    };
    for (const auto& c : cases) {
        // Clears the key state left by the previous case, so that its bytes cannot join up with
        // the next ones.
        kit::kit.caller_keys.reset();
        od_set_cursor(5, 10);
        take_sent();
        type(c.typed);
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.start);
        // The same buffer is both the default and the result, so Escape must bring back "Ann" even
        // though the buffer held it when editing began.
        EXPECT_EQ(od_input_field(text, c.max_len, c.width, text, c.mask, 0), c.result) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        // The last drawing, then the cursor after the field.
        const std::string leave = "\x1b[5;" + std::to_string(10 + c.width) + "H";
        const std::string sent = take_sent();
        const std::string want = c.last_drawing + leave;
        ASSERT_GE(sent.size(), want.size()) << c.name;
        // The field is redrawn as keys arrive, so only the end of the output is compared: the
        // final drawing and the move to the column just past the field, 15 for a width of 5.
        EXPECT_EQ(sent.substr(sent.size() - want.size()), want) << c.name;
    }
}

TEST_F(KitScreensTest, FieldInItsColourPutsTheColourBack) {
    od_set_attrib(0x07);
    take_sent();
    type("a\r");
    char text[8] = "";
    EXPECT_EQ(od_input_field(text, 4, 4, nullptr, 0, 0x1F), OD_FIELD_ENTER);
    const std::string sent = take_sent();
    // 0x1F is bright white on blue. From 0x07 the foreground stays 7, so only brightness and
    // background are sent. A result of 0 from rfind at position 0 means the output starts with it.
    EXPECT_EQ(sent.rfind("\x1b[1;44m", 0), 0u) << sent;  // drawn in the field's colour
    EXPECT_NE(sent.find("\x1b[0;37;40m"), std::string::npos) << sent;
    EXPECT_EQ(kit::kit.cur_attrib, 0x07);
}

TEST_F(KitScreensTest, PlainCallerGetsALineWithBackspace) {
    od_control.caller_ansi = 0;
    type("ab\b\x1b[Dc\r");
    char text[8] = "";
    // The default "x" is sent first and can be edited. The backspace wipes the b with back, space,
    // back, and the cursor key leaves no trace in either the text or the output.
    EXPECT_EQ(od_input_field(text, 5, 3, "x", 0, 0), OD_FIELD_ENTER);
    EXPECT_EQ(std::string(text), "xac");
    EXPECT_EQ(take_sent(), "xab\b \bc");
}

// With no hot keys given, the first letters R, W and Q serve, so they must differ. The longest
// choice, 13 characters, sets the width of the bar.
const char* const kChoices[] = {"Read the wall", "Write a line", "Quit"};

// Moves wrap at the ends, so Up from choice 0 lands on 2. A hot key takes its choice at once,
// without Enter: in "rwx" the x stands third and gives 2. Keys that mean nothing leave the bar
// where it is.
TEST_F(KitScreensTest, LightbarMovesTakesAndLeaves) {
    const struct {
        const char* name;
        std::string typed;
        const char* hot_keys;
        int start;
        int want;
    } cases[] = {
        {"enter takes the start", "\r", nullptr, 1, 1},
        {"down then enter", "\x1b[B\r", nullptr, 0, 1},
        {"up from the first goes round", "\x1b[A\r", nullptr, 0, 2},
        {"right and left move too", "\x1b[C\x1b[C\x1b[D\r", nullptr, 0, 1},
        {"end and home", "\x1b[F\x1b[H\r", nullptr, 1, 0},
        {"hot key, either case", "q", nullptr, 0, 2},
        {"hot key given", "x", "rwx", 0, 2},
        {"other keys are ignored", "z5\r", nullptr, 0, 0},
        {"escape", "\x1b", nullptr, 0, OD_MENU_ESCAPE},
    };
    for (const auto& c : cases) {
        kit::kit.caller_keys.reset();
        type(c.typed);
        EXPECT_EQ(od_lightbar_menu(kChoices, 3, c.hot_keys, 3, 20, 0x07, 0x70, c.start), c.want) << c.name;
    }
}

TEST_F(KitScreensTest, LightbarDrawsChoicesPaddedInTwoColours) {
    od_set_attrib(0x07);
    take_sent();
    type("\x1b[B\r");
    EXPECT_EQ(od_lightbar_menu(kChoices, 3, nullptr, 3, 20, 0x07, 0x70, 0), 1);
    const std::string sent = take_sent();
    // The first drawing: each choice padded to 13 columns, the first under the bar.
    EXPECT_EQ(sent.find("\x1b[30;47m\x1b[3;20HRead the wall"), 0u) << sent;
    // No colour code is looked for here or in the next check, only the padding that makes the bar
    // equally wide on each row.
    EXPECT_NE(sent.find("\x1b[4;20HWrite a line "), std::string::npos) << sent;
    EXPECT_NE(sent.find("\x1b[5;20HQuit         "), std::string::npos) << sent;
    // After the move, the second choice is under the bar.
    EXPECT_NE(sent.rfind("\x1b[30;47m\x1b[4;20HWrite a line "), std::string::npos) << sent;
    // On the sysop's screen as well.
    EXPECT_EQ(platform::console::cell(20, 4) >> 8, 0x70);
    // cell takes the column first, while the menu takes the row first. The high byte is the
    // colour: row 3 has lost the bar and is back to 0x07.
    EXPECT_EQ(platform::console::cell(20, 3) >> 8, 0x07);
}

TEST_F(KitScreensTest, PlainCallerGetsTheHotKeyMenu) {
    od_control.caller_ansi = 0;
    type("\x1b[Bzw");
    // Without ANSI the cursor key and the z are passed over and w picks the second choice. The
    // row, column and colours given have no effect on the text sent.
    EXPECT_EQ(od_lightbar_menu(kChoices, 3, nullptr, 3, 20, 0x07, 0x70, 0), 1);
    EXPECT_EQ(take_sent(), "[R] Read the wall\n\r[W] Write a line\n\r[Q] Quit\n\rYour choice? W\n\r");
}

TEST_F(KitScreensTest, PipeCodesBecomeColours) {
    od_set_attrib(0x07);
    take_sent();
    od_disp_pipe("|12red|17 on blue|| |07|16grey");
    // Codes from 16 set the background, so 17 is blue and 16 black, and a doubled bar is one bar.
    // Code 07 drops the brightness, which needs a reset, so the blue 44 is sent again with it.
    EXPECT_EQ(take_sent(), "\x1b[1;31mred\x1b[44m on blue| \x1b[0;37;44m\x1b[40mgrey");
    EXPECT_EQ(kit::kit.cur_attrib, 0x07);
    // The arguments are filled in before the colour codes are read, so 14 printed as two digits
    // forms the code |14.
    od_printf_pipe("|%02d%s", 14, "yellow");
    EXPECT_EQ(take_sent(), "\x1b[1;33myellow");
}

class ShownFileTest : public KitScreensTest {
  protected:
    std::string write(const std::string& bytes) {
        const auto path = (dir_.path() / "art.ans").string();
        // Binary mode keeps the line ends and the 0x1A byte as given. The stream is a temporary,
        // closed at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test_core::TempDir dir_{"zm-show"};
};

std::string sauce_record() {
    std::string r = "SAUCE00Title";
    r.resize(128, ' ');
    // In a SAUCE record this byte counts the comment lines; the padding space would read as 32 of
    // them.
    r[104] = 0;
    return r;
}

// An array and not a pointer, so that sizeof gives the text's length, with one taken off for the
// closing null.
const char kPrompt[] = "-- More -- [Enter] next page, [C] non-stop, [N] stop";

TEST_F(ShownFileTest, PagesWithAMorePromptTheCallerCanStop) {
    // Three lines a page (user_screen_length 4).
    const std::string file = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n\x1a" + sauce_record();
    const std::string path = write(file);
    const std::string erase = "\r" + std::string(sizeof kPrompt - 1, ' ') + "\r";
    const struct {
        const char* name;
        std::string typed;
        int more;
        int want;
        std::string sent;
    } cases[] = {
        {"no pages", "", 0, OD_FILE_SHOWN, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"},
        {"two prompts", "\ry", 1, OD_FILE_SHOWN,
         "1\r\n2\r\n3\r\n" + std::string(kPrompt) + erase + "4\r\n5\r\n6\r\n" + kPrompt + erase + "7\r\n"},
        {"non-stop", "c", 1, OD_FILE_SHOWN,
         "1\r\n2\r\n3\r\n" + std::string(kPrompt) + erase + "4\r\n5\r\n6\r\n7\r\n"},
        {"stopped", "xn", 1, OD_FILE_STOPPED, "1\r\n2\r\n3\r\n" + std::string(kPrompt) + erase},
    };
    for (const auto& c : cases) {
        kit::kit.caller_keys.reset();
        take_sent();
        type(c.typed);
        EXPECT_EQ(od_show_file(path.c_str(), c.more), c.want) << c.name;
        EXPECT_EQ(take_sent(), c.sent) << c.name;
    }
    EXPECT_EQ(od_show_file((dir_.path() / "none.ans").string().c_str(), 1), OD_FILE_MISSING);
    // A directory counts as missing too, just like a path with no file.
    EXPECT_EQ(od_show_file(dir_.path().string().c_str(), 1), OD_FILE_MISSING);
}

TEST_F(ShownFileTest, SysopSeesTheArtsColoursAndPlaces) {
    // No 0x1A stands before the record here, so the record has to be recognised by itself.
    const std::string path = write("\x1b[2J\x1b[3;5H\x1b[1;33;44mHi\x1b[0m!" + sauce_record());
    EXPECT_EQ(od_show_file(path.c_str(), 0), OD_FILE_SHOWN);
    // The shift binds tighter than the bar, so the colour fills the high byte: bright yellow, 0xE,
    // on blue, 1. After the reset code the "!" is back to 0x07.
    EXPECT_EQ(platform::console::cell(5, 3), ('H' | 0x1E << 8));
    EXPECT_EQ(platform::console::cell(6, 3), ('i' | 0x1E << 8));
    EXPECT_EQ(platform::console::cell(7, 3), ('!' | 0x07 << 8));
    EXPECT_EQ(platform::console::cell(1, 1) & 0xFF, ' ');
    // The caller's colour is not known after the file: the next colour is sent whole.
    take_sent();
    od_set_attrib(0x07);
    EXPECT_EQ(take_sent(), "\x1b[0;37;40m");
}

}  // namespace
