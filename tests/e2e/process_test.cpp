// The process services seen from outside: the sysop's shell on the console's terminal, and the
// BBS ending the door with a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e_harness.h"

using namespace testing_support;

namespace {

// A local log-on of the key-echo door with the sysop's console on a pseudo-terminal.
SessionOptions local_echo_door(std::vector<std::pair<std::string, std::string>> env = {}) {
    SessionOptions o;
    o.program = test_program("kit_echo");
    o.console = Console::Pty;
    o.env = std::move(env);
    return o;
}

// A local log-on's door.sys with LF line ends and a line past the layout: the rewrite gives it
// back whole, with CR LF.
std::vector<std::string> local_drop_file() {
    std::vector<std::string> lines = door_sys_short("Sysop Test", 60, 0);
    lines.push_back("a line past the layout, kept by the rewrite");
    return lines;
}

void write_local_drop_file(const Node& node) {
    node.write_lf_lines("door.sys", local_drop_file());
}

int prompts(const std::string& dump) {
    int n = 0;
    for (size_t at = dump.find("shell>"); at != std::string::npos; at = dump.find("shell>", at + 1)) ++n;
    return n;
}

TEST(SysopShell, RunsOnTheConsoleAsItsForegroundJobAndRepaintsAfter) {
    Node node;
    write_local_drop_file(node);
    Session s(node, local_echo_door({{"COMSPEC", "/bin/sh"}, {"PS1", "shell> "}}));
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready")) << s.screen_dump(Side::Sysop) << s.stderr_text();

    ASSERT_TRUE(s.send_keys(keys::alt('j')));
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "shell>")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys("echo SHELL$((6*7))\r"));
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, "SHELL42")) << s.screen_dump(Side::Sysop);

    // Ctrl-C reaches the shell's job, not the door: the sleep ends and the door lives on.
    // The job shows its text only once it is the process that waits, so Ctrl-C cannot come early.
    ASSERT_TRUE(s.send_keys("sh -c 'echo SLEEP$((1+1)); exec sleep 30'\r"));
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "SLEEP2")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys("\x03"));
    ASSERT_TRUE(s.wait_for_screen(Side::Sysop, [](const Screen& screen) {
        return prompts(screen.dump()) == 3;
    })) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys("echo AFTER$((2+3))\r"));
    EXPECT_TRUE(s.wait_for_text(Side::Sysop, "AFTER5")) << s.screen_dump(Side::Sysop);

    ASSERT_TRUE(s.send_keys("exit\r"));
    EXPECT_TRUE(s.wait_for_screen(Side::Sysop, [](const Screen& screen) {
        const std::string dump = screen.dump();
        return dump.find("Thanks for waiting") != std::string::npos &&
               dump.find("SHELL42") == std::string::npos;
    })) << s.screen_dump(Side::Sysop);

    ASSERT_TRUE(s.send_keys("Q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    EXPECT_TRUE(s.console_restored());
}

struct SignalCase {
    const char* name;
    int sig;
};

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndedBySignal, EndsAsOnCarrierLossWithTheDropFileWritten) {
    Node node;
    write_local_drop_file(node);
    Session s(node, local_echo_door());
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready")) << s.screen_dump(Side::Sysop) << s.stderr_text();
    s.signal(GetParam().sig);
    EXPECT_EQ(s.wait_exit(3s), 1) << s.stderr_text();
    EXPECT_EQ(node.read("door.sys"), crlf_lines(local_drop_file()));
    EXPECT_TRUE(s.console_restored());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The door's own pauses run no kernel pass; a signal during one still ends the door through the
// kit's shutdown. The board list is missing, so the door pauses 4 seconds before it ends.
TEST(EndedBySignal, DuringThePauseBeforeAFailedStartTheDropFileIsStillWritten) {
    Node node;
    std::vector<std::string> lines = door_sys_short("Remote Caller", 60);
    lines.push_back("a line past the layout, kept by the rewrite");
    node.write_lf_lines("door.sys", lines);
    SessionOptions o;
    o.console = Console::None;
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "could not open output configuration file"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    EXPECT_EQ(node.read("door.sys"), crlf_lines(lines));
    EXPECT_NE(node.read("ZMERROR.DAT").find("Could not find zm3.cfg"), std::string::npos);
}

// The BBS ends the door while the sysop is in the shell: the shell is ended too, nothing is left
// behind, and the door still ends through the kit's shutdown.
TEST(EndedBySignal, DuringTheShellTheShellEndsToo) {
    Node node;
    write_local_drop_file(node);
    Session s(node, local_echo_door({{"COMSPEC", "/bin/sh"}, {"PS1", "shell> "}}));
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "ready")) << s.screen_dump(Side::Sysop) << s.stderr_text();
    ASSERT_TRUE(s.send_keys(keys::alt('j')));
    ASSERT_TRUE(s.wait_for_text(Side::Sysop, "shell>")) << s.screen_dump(Side::Sysop);
    ASSERT_TRUE(s.send_keys("echo PID=$$=\r"));
    pid_t shell = 0;
    ASSERT_TRUE(s.wait_for_screen(Side::Sysop, [&](const Screen& screen) {
        const std::string dump = screen.dump();
        const size_t at = dump.find("PID=", dump.find("PID=") + 1);  // the output, not the echo
        if (at == std::string::npos || dump.find('=', at + 4) == std::string::npos) return false;
        shell = static_cast<pid_t>(std::atol(dump.c_str() + at + 4));
        return shell > 0;
    })) << s.screen_dump(Side::Sysop);

    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 1) << s.stderr_text();
    EXPECT_EQ(node.read("door.sys"), crlf_lines(local_drop_file()));
    EXPECT_NE(::kill(shell, 0), 0) << "the shell " << shell << " is still running";
    EXPECT_TRUE(s.console_restored());
}

}  // namespace
