// The per-node wrapper of the BBS packages (examples/zm-node), run as a BBS runs it: from
// anywhere, with an environment of the BBS's making, and the node's drop file as its argument.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e_harness.h"

namespace testing_support {
namespace {

// The program a process runs now.
std::string exe_of(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

TEST(NodeWrapper, RunsTheDoorInItsDirectoryForTheNodesDropFile) {
    Node node;  // the door's directory: zm3.cfg and the lists; the node's drop files in node1/
    node.write_config({{"Board One", "555-0101", "Town One", "LISTS\\B1.BBS"}});
    node.write_lines("LISTS/B1.BBS", {"ZM.ZIP        1024  01-02-94  a door"});
    node.write_lines("node1/door.sys", door_sys_short("JOHN DOE", 45));
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {std::string(ZM_SOURCE_DIR) + "/examples/zm-node", node.path("node1/door.sys").string()};
    o.working_dir = "/";
    o.env = {{"PATH", ""}, {"HOME", ""}, {"ZM", zm_binary()}, {"ZM_DIR", node.dir().string()}};
    Session s(node, o);
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "START")) << s.screen_dump(Side::Caller) << s.stderr_text();
    EXPECT_TRUE(s.wait_for_text(Side::Caller, "Board One")) << s.screen_dump(Side::Caller);
    // The wrapper has become the door, so what the BBS signals is the door itself.
    EXPECT_EQ(std::filesystem::path(exe_of(s.pid())), std::filesystem::canonical(zm_binary()));
    ASSERT_TRUE(s.send("q"));
    EXPECT_EQ(s.wait_exit(), 0) << s.stderr_text();
    // The node's drop file came back; nothing was left in the wrong directory.
    EXPECT_EQ(node.lines("node1/door.sys").at(3), "45");
    EXPECT_FALSE(node.exists("door.sys"));
}

}  // namespace
}  // namespace testing_support
