// The end of a call seen from outside: however many things end it, the door's before-exit routine
// runs once, the first end (the door's od_exit or the kit's) gives the errorlevel, and the drop
// file carries what the routine changed once. The test door's routine gives five minutes back,
// says "farewell" and waits for a key (farewell_door in e2e/programs).
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "e2e_harness.h"

namespace testing_support {
namespace {

constexpr Timeout kEndsWithin = 5s;

struct SecondEnd {
    const char* name;
    std::vector<std::string> args;                  // of the test door
    std::function<bool(Session&)> first;            // ends the call
    std::function<void(Session&)> during_farewell;  // happens while the routine waits
    int errorlevel;                                 // the first end's
};

std::ostream& operator<<(std::ostream& os, const SecondEnd& c) {
    return os << c.name;
}

class BeforeExitRoutine : public ::testing::TestWithParam<SecondEnd> {};

TEST_P(BeforeExitRoutine, RunsOnceAndTheFirstEndGivesTheErrorlevel) {
    const SecondEnd& c = GetParam();
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 42));
    SessionOptions o;
    o.program = test_program("farewell_door");
    o.args = c.args;
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready")) << s.stderr_text();
    ASSERT_TRUE(c.first(s));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "farewell")) << s.screen_dump(Side::Caller) << s.stderr_text();
    c.during_farewell(s);
    EXPECT_EQ(s.wait_exit(kEndsWithin), c.errorlevel) << s.stderr_text();
    const auto lines = node.lines("door.sys");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "47") << "the routine's five minutes, given once";
    EXPECT_TRUE(s.console_restored());
}

bool caller_quits(Session& s) {
    return s.send("Q");
}
bool sysop_sends_back(Session& s) {
    return s.send_keys(keys::alt('d'));
}
bool sysop_hangs_up(Session& s) {
    return s.send_keys(keys::alt('h'));
}

INSTANTIATE_TEST_SUITE_P(Ends, BeforeExitRoutine,
                         ::testing::Values(SecondEnd{"the door quits, then the caller hangs up",
                                                     {},
                                                     caller_quits,
                                                     [](Session& s) { s.hang_up(); },
                                                     20},
                                           SecondEnd{"the door quits, then the BBS sends SIGTERM",
                                                     {},
                                                     caller_quits,
                                                     [](Session& s) { s.signal(SIGTERM); },
                                                     20},
                                           SecondEnd{"the door quits, then the sysop hangs up",
                                                     {},
                                                     caller_quits,
                                                     [](Session& s) { s.send_keys(keys::alt('h')); },
                                                     20},
                                           SecondEnd{"the door quits, then its routine calls od_exit itself",
                                                     {"exit-again"},
                                                     caller_quits,
                                                     [](Session& s) { s.send("k"); },
                                                     20},
                                           SecondEnd{"the sysop sends the caller back, who presses a key",
                                                     {},
                                                     sysop_sends_back,
                                                     [](Session& s) { s.send("k"); },
                                                     5},
                                           SecondEnd{"the sysop hangs up, then the caller hangs up",
                                                     {},
                                                     sysop_hangs_up,
                                                     [](Session& s) { s.hang_up(); },
                                                     2}),
                         [](const ::testing::TestParamInfo<SecondEnd>& info) {
                             return case_name(info.param.name);
                         });

// The routine's key wait is a wait like any other: a key ends it, and the door goes on to its end.
TEST(BeforeExitKeyWait, TakesAKeyAndTheDoorEndsAsItSaid) {
    Node node;
    node.write_lines("door.sys", door_sys_short("ANN SMITH", 42));
    SessionOptions o;
    o.program = test_program("farewell_door");
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "ready"));
    ASSERT_TRUE(s.send("Q"));
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "farewell"));
    ASSERT_TRUE(s.send("k"));
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "gone"));
    EXPECT_EQ(s.wait_exit(kEndsWithin), 20);
    EXPECT_EQ(node.lines("door.sys").at(3), "47");
}

}  // namespace
}  // namespace testing_support
