// The scan of one list, fast and plain (a key poll and a kernel pass for every line): lines with
// odd ends, NUL bytes, long lines cut into pieces and keys typed ahead give the caller the same
// bytes both ways, with exactly the matches the line rules make, at every block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_state.h"
#include "fake_platform.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "node_dir.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "platform/text_reader.h"

namespace {

// The caller's line: what was typed ahead is there at once; while the door waits for a key (the
// fake clock moved) the caller answers with a space, and hangs up after `answers` of them.
class AnsweringLine : public platform::serial::Backend {
  public:
    AnsweringLine(std::string typed, int answers, std::string* sent)
        : typed_(std::move(typed)), answers_(answers), sent_(sent) {}
    long write_some(const uint8_t* bytes, size_t size, int) override {
        sent_->append(reinterpret_cast<const char*>(bytes), size);
        return static_cast<long>(size);
    }
    long read_some(uint8_t* bytes, size_t size) override {
        if (hung_up_) return -1;
        const bool waited = platform::clock::ticks() != seen_;
        seen_ = platform::clock::ticks();
        if (!typed_.empty()) {
            const size_t n = std::min(size, typed_.size());
            std::memcpy(bytes, typed_.data(), n);
            typed_.erase(0, n);
            return static_cast<long>(n);
        }
        if (!waited || kit::kit.b_head != kit::kit.b_tail || platform::serial::input_buffered()) return 0;
        if (answers_-- == 0) {
            hung_up_ = true;
            return -1;
        }
        bytes[0] = ' ';
        return 1;
    }
    bool carrier() override { return !hung_up_; }
    void drop_dtr() override { hung_up_ = true; }

  private:
    std::string typed_;
    int answers_;
    std::string* sent_;
    bool hung_up_ = false;
    uint32_t seen_ = platform::clock::ticks();
};

struct ScanCase {
    const char* name;
    std::string list;
    const char* key;
    std::vector<std::string> shown;   // in this order, each once
    std::vector<std::string> hidden;  // never sent
    const char* typed = "";           // typed ahead of the scan
};

std::vector<ScanCase> cases() {
    const std::string a68(68, 'a'), b73(73, 'b'), c78(78, 'c');
    return {
        {"CrAloneEndsNoLine", "A.ZIP car\rB.ZIP car\r\nC.ZIP no\r\n", "CAR", {"A.ZIP car\rB.ZIP car\n"}, {}},
        {"TextEndsAtANul",
         std::string("CARD.ZIP x\0CAR hidden\r\nNUL.TXT \0CAR tail\r\n", 43),
         "CAR",
         {"CARD.ZIP x"},
         {"hidden", "tail"}},
        {"KeyAcrossTheCutIsNoMatch",
         "LONG.TXT " + a68 + "CAR\r\nX.TXT " + b73 + "CAR.ZIP\r\n",
         "CAR",
         {"CAR.ZIP\n"},
         {"aCA", "LONG.TXT"}},
        {"FullPieceEndingInCr",
         "FULL.TXT car" + c78.substr(0, 66) + "\r\nNEXT.ZIP car\r\n",
         "CAR",
         {"FULL.TXT car", "NEXT.ZIP car\n"},
         {}},
        {"LastLineWithoutItsEnd", "ONE.ZIP x\r\nEND.ZIP car", "CAR", {"END.ZIP car"}, {"ONE.ZIP"}},
        {"OnlyAToZFold",
         "X.ZIP {car\r\nY.ZIP [car\r\nZ.ZIP `at\r\nW.ZIP @AT\r\n",
         "[CAR",
         {"Y.ZIP [car"},
         {"X.ZIP"}},
        {"AtSignIsNoLetter", "Z.ZIP `at\r\nW.ZIP @At\r\n", "@AT", {"W.ZIP @At"}, {"Z.ZIP"}},
        {"NamePartFilter",
         ".CARRC x\r\nLONGCARNAME.ZIP\r\n                    a car\r\nCARS\r\n",
         "CAR",
         {"CARS\n"},
         {".CARRC", "LONGCAR", "a car"}},
        {"TypedAheadOnePerLine",
         "A1.ZIP car\r\nA2.ZIP car\r\nA3.ZIP car\r\n",
         "CAR",
         {"A1.ZIP car"},
         {"A2.ZIP", "A3.ZIP"},
         "qS"},
    };
}

class SearchScan : public testing_support::NodeDirTest {
  protected:
    // Scans LIST.TXT in `mode` through a reader of `block` bytes; the caller's bytes.
    std::string scan(door::ScanMode mode, const ScanCase& c, std::size_t block) {
        std::string sent;
        test_core::start_kit_as_inited();
        platform::serial::use_backend(std::make_unique<AnsweringLine>(c.typed, 20, &sent));
        od_control.baud = 38400;
        od_control.caller_ansi = 1;
        od_control.od_disable = DIS_TIMELIMIT;
        door::door_state = door::DoorSharedState{};
        std::strcpy(door::var.boardpath[1], "LIST.TXT");
        door::entry = 2;
        door::boards = 1;
        door::dline = 11;
        platform::dos::TextReader list(block);
        EXPECT_EQ(exit_code_of([&] { door::search_board(list, door::search_key(c.key), mode); }), -1);
        platform::serial::use_backend(nullptr);
        return sent;
    }
};

TEST_F(SearchScan, FastAndPlainShowTheSameMatches) {
    for (const ScanCase& c : cases()) {
        write("LIST.TXT", c.list);
        for (std::size_t block : {80, 97, 160, 4096}) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            const std::string fast = scan(door::ScanMode::Fast, c, block);
            const std::string plain = scan(door::ScanMode::Plain, c, block);
            EXPECT_EQ(fast, plain);
            std::size_t at = 0;
            for (const std::string& text : c.shown) {
                const std::size_t found = fast.find(text, at);
                ASSERT_NE(found, std::string::npos) << '"' << text << '"';
                EXPECT_EQ(fast.find(text, found + 1), std::string::npos) << "twice: \"" << text << '"';
                at = found + text.size();
            }
            for (const std::string& text : c.hidden) EXPECT_EQ(fast.find(text), std::string::npos) << text;
        }
    }
}

// Many lines over many blocks, matches near every block edge: the same bytes both ways.
TEST_F(SearchScan, FastAndPlainAgreeOverManyBlocks) {
    std::string list;
    for (int i = 0; i < 400; ++i) {
        const bool hit = i % 9 == 0;
        list.append(hit ? "HIT" : "F")
            .append(std::to_string(i))
            .append(hit ? ".ZIP zelko" : ".TXT plain words");
        list.append(i % 90, ' ').append(i % 5 == 0 ? "\r\n" : "\n");
    }
    write("LIST.TXT", list);
    const ScanCase c{"many", list, "ZELKO", {}, {}};
    for (std::size_t block : {80, 81, 113, 256, 1000}) {
        SCOPED_TRACE("block " + std::to_string(block));
        const std::string fast = scan(door::ScanMode::Fast, c, block);
        EXPECT_EQ(fast, scan(door::ScanMode::Plain, c, block));
        EXPECT_NE(fast.find("HIT396.ZIP"), std::string::npos) << "the last match";
        EXPECT_NE(fast.find(" ================ PRESS Q"), std::string::npos) << "pages";
    }
}

// The caller's line that brings an event once the list has been read `at_read` times: the
// caller hangs up, the sysop presses a key, or the clock jumps.
class EventLine : public platform::serial::Backend {
  public:
    enum Event { HangUp, SysopKey, ClockJump };
    EventLine(const platform::dos::TextReader& list, unsigned long at_read, Event event, uint32_t value,
              std::string* sent)
        : list_(list), at_read_(at_read), event_(event), value_(value), sent_(sent) {}
    long write_some(const uint8_t* bytes, size_t size, int) override {
        if (hung_up_) return -1;
        sent_->append(reinterpret_cast<const char*>(bytes), size);
        return static_cast<long>(size);
    }
    long read_some(uint8_t*, size_t) override {
        // Once the event came, any wait for a key ends the call.
        if (fired_ && platform::clock::ticks() != seen_) hung_up_ = true;
        if (!fired_ && list_.reads() >= at_read_) {
            fired_ = true;
            if (event_ == HangUp) hung_up_ = true;
            if (event_ == SysopKey) platform::console::push_key(static_cast<uint16_t>(value_));
            if (event_ == ClockJump) platform::clock::advance(value_);
        }
        seen_ = platform::clock::ticks();
        return hung_up_ ? -1 : 0;
    }
    bool carrier() override { return !hung_up_; }
    void drop_dtr() override { hung_up_ = true; }

  private:
    const platform::dos::TextReader& list_;
    unsigned long at_read_;
    Event event_;
    uint32_t value_;
    std::string* sent_;
    bool fired_ = false, hung_up_ = false;
    uint32_t seen_ = 0;
};

// Carrier loss, the sysop's hang-up key, the last minute running out and inactivity, arriving
// with a block of the list in the middle of a scan: the scan ends at the line after it, both
// ways, and nothing of the later blocks is shown; the status line's refresh comes at that line
// too, and the scan goes on.
TEST_F(SearchScan, EventsDuringAScanAreServedAtTheNextLine) {
    std::string list;
    // Appended piece by piece: GCC 12 warns falsely (restrict) on `"F" + std::to_string(i)`
    // in an optimised build.
    for (int i = 0; i < 60; ++i)
        list.append("F")
            .append(std::to_string(i))
            .append(".TXT ")
            .append(i % 10 == 3 ? "zelko " : "")
            .append("words words words\r\n");
    write("LIST.TXT", list);
    const struct {
        const char* name;
        EventLine::Event event;
        uint32_t value;
        int minutes;
        int inactivity;
        int code;
        const char* text;
    } cases[] = {
        {"carrier lost", EventLine::HangUp, 0, 60, 0, 1, nullptr},
        {"sysop hangs up", EventLine::SysopKey, 0x2300, 60, 0, 2, nullptr},
        {"last minute", EventLine::ClockJump, 1100, 1, 0, 3, "Sorry, you have used up your time"},
        {"inactivity", EventLine::ClockJump, 3700, 60, 200, 4, "User sleeping at keyboard"},
        {"status refresh", EventLine::ClockJump, 150, 60, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        std::string shown[2];
        uint16_t status_minutes_cell[2] = {};
        for (const door::ScanMode mode : {door::ScanMode::Fast, door::ScanMode::Plain}) {
            SCOPED_TRACE(std::string(c.name) + (mode == door::ScanMode::Fast ? ", fast" : ", plain"));
            test_core::start_kit_as_inited();       // the status line on, Alt+H the hang-up key
            platform::dos::TextReader reader(300);  // about seven lines a block
            std::string& sent = shown[mode == door::ScanMode::Fast ? 0 : 1];
            platform::serial::use_backend(std::make_unique<EventLine>(reader, 3, c.event, c.value, &sent));
            od_control.baud = 38400;
            od_control.caller_ansi = 1;
            od_control.caller_timelimit = static_cast<int16_t>(c.minutes);
            od_control.od_inactivity = static_cast<int16_t>(c.inactivity);
            door::var = door::BoardTable{};
            std::strcpy(door::var.boardpath[1], "LIST.TXT");
            door::entry = 2;
            door::boards = 1;
            door::nodefault = door::picks = door::searched = 0;
            door::dline = 11;
            const int code = exit_code_of(
                [&] { door::search_board(reader, door::search_key("ZELKO"), door::ScanMode(mode)); });
            EXPECT_EQ(code, c.code);
            if (c.text) {
                EXPECT_NE(sent.find(c.text), std::string::npos);
            }
            // The event came with the list's third read, after line 13 was shown and before line 23.
            EXPECT_NE(sent.find("F13.TXT"), std::string::npos);
            if (c.code != 1 || c.event == EventLine::HangUp) {
                EXPECT_EQ(sent.find("F23.TXT"), std::string::npos);
            } else {
                EXPECT_NE(sent.find("F53.TXT"), std::string::npos) << "the scan goes on";
            }
            if (c.event == EventLine::ClockJump && c.code == 1) {
                EXPECT_EQ(kit::kit.last_statup, c.value)
                    << "refreshed in the scan, before the wait at its end";
            }
            status_minutes_cell[mode == door::ScanMode::Fast ? 0 : 1] = platform::console::cell(1, 24);
            platform::serial::use_backend(nullptr);
        }
        EXPECT_EQ(shown[0], shown[1]) << c.name;
        EXPECT_EQ(status_minutes_cell[0], status_minutes_cell[1]) << c.name;
    }
}

}  // namespace
