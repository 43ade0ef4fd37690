// DOOR_TRACE: a short call of the built door leaves a trace that names the drop file without its
// secrets, shows the caller's keys and the menu sent, and says why the call ended.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace testing_support {
namespace {

// The trace's records without their time stamps.
std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A line of 13 characters or fewer is kept whole: substr(13) throws on a line shorter than
    // that, and an odd line kept as it is still shows up in a failed comparison.
    for (std::string line; std::getline(in, line);) out.push_back(line.size() > 13 ? line.substr(13) : line);
    return out;
}

// The whole record has to match, so a wanted record with more text after it does not count.
bool has_record(const std::vector<std::string>& rows, const std::string& record) {
    for (const std::string& row : rows) {
        if (row == record) return true;
    }
    return false;
}

// For records whose middle varies from run to run, such as a descriptor number. rfind with
// position 0 can match at the start of the row alone, which makes it a prefix test; the part may
// stand anywhere in the row.
bool has_record_with(const std::vector<std::string>& rows, const std::string& start,
                     const std::string& part) {
    for (const std::string& row : rows) {
        if (row.rfind(start, 0) == 0 && row.find(part) != std::string::npos) return true;
    }
    return false;
}

class TracedCall : public ::testing::Test {
  protected:
    // A failed assertion in here returns from start() and not from the test. session_ is set
    // before the assertion, so a test that goes on still has a session to use.
    void start(const std::string& trace_path) {
        node_.write_lines("door.sys", door_sys_52("60"));
        node_.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
        node_.write_lines("LISTS/B1.BBS", {"ZM.ZIP  1024  01-02-94  a door"});
        SessionOptions o;
        o.env = {{"DOOR_TRACE", trace_path}};
        session_ = std::make_unique<Session>(node_, o);
        ASSERT_TRUE(session_->wait_for_text(Side::Caller, "START"))
            << session_->screen_dump(Side::Caller) << session_->stderr_text();
    }
    // Waits until the trace holds the record: records are written as they happen.
    bool trace_shows(const std::string& record) {
        // Nothing signals a change of the file, so it is read again from the start every 5 ms. The
        // record is looked for before the clock, so even a late round gets its look.
        const auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
        while (!has_record(records(node_.read("zm.trace")), record)) {
            if (std::chrono::steady_clock::now() > until) return false;
            ::poll(nullptr, 0, 5);
        }
        return true;
    }
    // Declared before session_, and so destroyed after it: the door is gone before its node is.
    Node node_;
    std::unique_ptr<Session> session_;
};

TEST_F(TracedCall, NamesTheDropFileShowsTheCallAndWhyItEnded) {
    struct Case {
        const char* name;
        std::function<void(Session&)> end;
        int errorlevel;
        // Each is looked up by itself, so their order in the trace is not tested.
        std::vector<std::string> records;  // each must be in the trace
    };
    const Case cases[] = {
        {"the caller quits",
         [](Session& s) { s.send("q"); },
         0,
         {"in     \"q\"", "end    errorlevel 0: the door ended the call"}},
        {"carrier lost",
         [](Session& s) { s.hang_up(); },
         1,
         {"line   carrier lost", "end    errorlevel 1: carrier lost, seen by the kernel pass"}},
        {"the sysop hangs up",
         [](Session& s) { s.send_keys(keys::alt('h')); },
         2,
         {"end    errorlevel 2, hang up: the sysop's hang-up key (key_hangup)",
          "line   DTR dropped: hanging up"}},
        {"the BBS ends the door",
         [](Session& s) { s.signal(SIGTERM); },
         1,
         {"signal SIGTERM: the call ends as on carrier loss",
          "end    errorlevel 1: a hangup signal, seen by the kernel pass"}},
    };
    // The cases share node_, and the door rewrites door.sys as it ends, so start() writes the
    // input files afresh for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the first and last rows checked below belong to this case and not to the
        // one before it.
        node_.write("zm.trace", "");
        start(node_.path("zm.trace").string());
        ASSERT_TRUE(session_->send("x"));  // a key the menu ignores, traced as it comes
        // Seeing the key in the trace proves that the door is reading its line before the case
        // ends the call. Without this wait a hang-up or signal could arrive while the key is still
        // unread.
        ASSERT_TRUE(trace_shows("in     \"x\"")) << node_.read("zm.trace");
        c.end(*session_);
        // The trace is read after the exit, when the door can add nothing more to it.
        EXPECT_EQ(session_->wait_exit(), c.errorlevel) << session_->stderr_text();
        const std::string text = node_.read("zm.trace");
        const std::vector<std::string> rows = records(text);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().rfind("open   zm, process ", 0), 0u) << text;
        EXPECT_NE(rows.front().find(", in " + node_.dir().string()), std::string::npos) << text;
        EXPECT_TRUE(has_record(rows, "drop   found door.sys at ./door.sys (52 lines)")) << text;
        EXPECT_TRUE(has_record_with(rows, "line   opened DOOR_LINE ", "fd:")) << text;
        EXPECT_TRUE(has_record_with(rows, "out    \"", "START")) << text;
        for (const std::string& record : c.records)
            EXPECT_TRUE(has_record(rows, record)) << record << "\n" << text;
        // Expected for every way of ending, lost carrier and SIGTERM included.
        EXPECT_TRUE(has_record(rows, "drop   wrote door.sys (52 lines)")) << text;
        EXPECT_EQ(rows.back(), "exit   exit code " + std::to_string(c.errorlevel)) << text;
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << "the caller's password in the trace";
        // Nothing of the trace reaches the caller.
        EXPECT_EQ(session_->caller_bytes().find("errorlevel"), std::string::npos);
        // The old session has to go first: start() rewrites the door's files and builds the new
        // Session before the assignment would destroy the old one.
        session_.reset();
    }
}

TEST_F(TracedCall, ATraceThatCannotBeWrittenLeavesTheDoorRunning) {
    // A file below trace-dir makes that name a directory, which gives DOOR_TRACE a path that
    // exists but cannot be a trace file.
    node_.write("trace-dir/placeholder", "");
    const std::string path = node_.path("trace-dir").string();
    start(path);
    EXPECT_TRUE(session_->wait_for_stderr("zm: DOOR_TRACE \"" + path +
                                          "\": not a regular file; the door runs without a trace"))
        << session_->stderr_text();
    ASSERT_TRUE(session_->send("q"));
    EXPECT_EQ(session_->wait_exit(), 0) << session_->stderr_text();
    // The complaint belongs on standard error; the caller's line must carry none of it.
    EXPECT_EQ(session_->caller_bytes().find("DOOR_TRACE"), std::string::npos);
}

}  // namespace
}  // namespace testing_support
