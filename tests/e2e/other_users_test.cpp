// What another user of the machine can do to a node, played by a second uid where the tests run
// as root: a link planted in a shared (world-writable and sticky) directory is not followed,
// whatever the kernel's own setting for links, so no file of the door's user is read, cut or
// rewritten through it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "e2e_harness.h"

namespace testing_support {
namespace {

constexpr uid_t kStranger = 65534;
constexpr uid_t kThirdUser = 65533;
constexpr Timeout kEndsWithin = 5s;

// Runs `act` in a forked child that has become user `uid` (and its group); true when it
// succeeded. `act` makes system calls only: everything it needs is prepared before.
bool as_user(uid_t uid, const std::function<bool()>& act) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(act() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A symbolic link `link` to `target`, made by user `uid`.
bool plant_link(uid_t uid, const std::filesystem::path& target, const std::filesystem::path& link) {
    const std::string from = target.string(), at = link.string();
    return as_user(uid, [&] { return ::symlink(from.c_str(), at.c_str()) == 0; });
}

// The short door.sys the BBS wrote (LF line ends) and what the door's rewrite makes of it.
const std::vector<std::string> kDoorSys = {"john doe", "1", "38400", "30", "G", "; the BBS's own"};
const std::string kDoorSysRewritten = crlf_lines(kDoorSys);

// A file of the door's own user outside the node, which a planted link names.
class Victim {
  public:
    explicit Victim(std::string bytes) : bytes_(std::move(bytes)) { dir_.write("victim", bytes_); }
    std::filesystem::path path() const { return dir_.path("victim"); }
    bool untouched() const { return dir_.read("victim") == bytes_; }
    std::string now() const { return dir_.read("victim"); }

  private:
    Node dir_;
    std::string bytes_;
};

// A node whose directory anybody may write in, sticky as /tmp is: the drop directory of a BBS
// that lets every node's user leave files there. The door runs in it as the tests' user.
void share(const Node& node, uid_t owner, mode_t mode) {
    ASSERT_EQ(::chown(node.dir().c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(node.dir().c_str(), mode), 0);
}

void set_up_door(const Node& node) {
    node.write_lf_lines("door.sys", kDoorSys);
    node.write("LISTS/FEW.TXT", "ZMTEST1.ZIP  a file for the tests\r\n");
    node.write_config({{"Missing List BBS", "555-0100", "Nowhere, NV", "LISTS\\GONE.TXT"},
                       {"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"}});
}

struct PlantedFile {
    const char* name;
    const char* link;  // the name planted in the node directory
    std::string victim;
    // Runs the call to its end once the link is planted; checks what the caller and sysop see.
    std::function<void(Session&)> call;
    std::vector<std::pair<std::string, std::string>> env = {};
};

std::ostream& operator<<(std::ostream& os, const PlantedFile& f) {
    return os << f.name;
}

void hang_up_at_menu(Session& s) {
    ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
        << s.screen_dump(Side::Caller) << s.stderr_text();
    s.hang_up();
    EXPECT_EQ(s.wait_exit(kEndsWithin), 1) << s.stderr_text();
}

class PlantedLink : public ::testing::TestWithParam<PlantedFile> {};

// Each file a node opens by name in its directory: a link another user planted there in its
// place is as if it were not there, and the file it names stays as it was.
TEST_P(PlantedLink, IsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user (uid 65534)";
    const PlantedFile& f = GetParam();
    Node node;
    set_up_door(node);
    share(node, 0, 01777);
    Victim victim(f.victim);
    if (!plant_link(kStranger, victim.path(), node.path(f.link)))
        GTEST_SKIP() << "user 65534 cannot make a link in " << node.dir() << " (a parent it cannot enter?)";
    SessionOptions o;
    o.env = f.env;
    for (auto& [name, value] : o.env) {
        if (value == "@link") value = node.path(f.link).string();
    }
    Session s(node, o);
    f.call(s);
    EXPECT_TRUE(victim.untouched()) << "the file the link names was changed";
    EXPECT_TRUE(std::filesystem::is_symlink(node.path(f.link)));
    EXPECT_EQ(node.read("door.sys"), kDoorSysRewritten) << "door.sys is the drop file read and rewritten";
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantedLink,
    ::testing::Values(
        // Before door.sys in the search order: door.sys is read and gets the minutes.
        PlantedFile{"chain_txt", "chain.txt", lf_lines({"1", "SECRET HANDLE", "A FILE OF THE DOOR'S USER"}),
                    hang_up_at_menu},
        // Read over the text drop file and rewritten in place when it is there.
        PlantedFile{"EXITINFO_BBS", "EXITINFO.BBS", std::string(2000, '\x5a'), hang_up_at_menu},
        // The error log: the line that cannot go there is reported to the sysop.
        PlantedFile{"ZMERROR_DAT", "ZMERROR.DAT", "a log of the door's user\r\n",
                    [](Session& s) {
                        ASSERT_TRUE(s.wait_for_text(Side::Caller, "Begin search"))
                            << s.screen_dump(Side::Caller);
                        ASSERT_TRUE(s.send("S") && s.wait_for_text(Side::Caller, "ENTER SEARCH STRING"));
                        ASSERT_TRUE(s.send("zmtest\r"));
                        EXPECT_TRUE(s.wait_for_bytes("ERROR: I could not open LISTS\\GONE.TXT"))
                            << s.screen_dump(Side::Caller);
                        const char* report = "ZMERROR.DAT: cannot append the error line";
                        EXPECT_TRUE(s.wait_for_stderr(report)) << s.stderr_text();
                        EXPECT_TRUE(s.wait_for_text(Side::Sysop, report)) << s.screen_dump(Side::Sysop);
                        s.hang_up();
                        EXPECT_EQ(s.wait_exit(kEndsWithin), 1) << s.stderr_text();
                    }},
        // The trace DOOR_TRACE names: one line, and the door runs without a trace.
        PlantedFile{"trace",
                    "zm.trace",
                    "a file of the door's user\n",
                    [](Session& s) {
                        EXPECT_TRUE(s.wait_for_stderr("not followed; the door runs without a trace"))
                            << s.stderr_text();
                        hang_up_at_menu(s);
                    },
                    {{"DOOR_TRACE", "@link"}}}),
    [](const ::testing::TestParamInfo<PlantedFile>& info) { return std::string(info.param.name); });

struct LinkRule {
    const char* name;
    uid_t directory_owner;
    mode_t directory_mode;
    uid_t link_owner;
    bool followed;
};

std::ostream& operator<<(std::ostream& os, const LinkRule& r) {
    return os << r.name;
}

class LinkInASharedDirectory : public ::testing::TestWithParam<LinkRule> {};

// The kernel's rule, whatever the kernel is set to: a link in a world-writable sticky directory
// is followed only when it belongs to the door's user or to the directory's owner; elsewhere it
// is followed as any link is (a BBS links a node's drop file into its own tree).
TEST_P(LinkInASharedDirectory, IsFollowedAsTheKernelsRuleSays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as other users (uids 65533, 65534)";
    const LinkRule& r = GetParam();
    Node node;
    set_up_door(node);
    const std::vector<std::string> chain = {
        "12", "HANDLE", "JOE USER", "CALL", "k0", "F",    "k1", "01/02/03", "80",  "24",
        "30", "1",      "0",        "1",    "1",  "2700", "k3", "k4",       "k5",  "38400",
        "1",  "k6",     "PW",       "k2",   "k7", "k8",   "k9", "k10",      "k11", "k12"};
    Victim target(lf_lines(chain));
    share(node, r.directory_owner, r.directory_mode);
    if (!plant_link(r.link_owner, target.path(), node.path("chain.txt")))
        GTEST_SKIP() << "user " << r.link_owner << " cannot make a link in " << node.dir();
    Session s(node);
    hang_up_at_menu(s);
    if (r.followed) {
        EXPECT_EQ(target.now(), crlf_lines(chain)) << "chain.txt, read through the link, gets the rewrite";
        EXPECT_EQ(node.read("door.sys"), lf_lines(kDoorSys));
    } else {
        EXPECT_TRUE(target.untouched());
        EXPECT_EQ(node.read("door.sys"), kDoorSysRewritten);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rule, LinkInASharedDirectory,
    ::testing::Values(LinkRule{"owner_of_the_sticky_directory", kStranger, 01777, kStranger, true},
                      LinkRule{"third_user_in_strangers_sticky_directory", kStranger, 01777, kThirdUser,
                               false},
                      LinkRule{"stranger_in_a_directory_that_is_not_sticky", 0, 0777, kStranger, true}),
    [](const ::testing::TestParamInfo<LinkRule>& info) { return std::string(info.param.name); });

// Whether the link was planted by another user; whether the kernel lacks openat2 (the door
// then walks every name itself).
class LinkedDropDirectory : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

// DOOR_DROP_DIR names a link in a shared directory, to a node directory of the door's user: it
// leads there when the door's user made it, and not when another user planted it (the door
// finds no drop file, and the other node's is neither read nor rewritten).
TEST_P(LinkedDropDirectory, IsFollowedOnlyWhenNoOtherUserMadeIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user (uid 65534)";
    const auto [planted, without_openat2] = GetParam();
    Node shared, other_node, door;
    share(shared, 0, 01777);
    other_node.write_lf_lines("door.sys", kDoorSys);
    set_up_door(door);
    std::filesystem::remove(door.path("door.sys"));
    const auto link = shared.path("node1");
    if (!plant_link(planted ? kStranger : 0, other_node.dir(), link))
        GTEST_SKIP() << "user 65534 cannot make a link in " << shared.dir();
    SessionOptions o;
    o.env = {{"DOOR_DROP_DIR", link.string()}};
    if (without_openat2) {
        o.program = test_program("kill_at");
        o.args = {"--no-openat2", "none", zm_binary()};
    }
    Session s(door, o);
    if (planted) {
        EXPECT_EQ(s.wait_exit(kEndsWithin), 0);
        EXPECT_TRUE(s.wait_for_stderr("Door caller information file missing.")) << s.stderr_text();
        EXPECT_EQ(other_node.read("door.sys"), lf_lines(kDoorSys));
    } else {
        hang_up_at_menu(s);
        EXPECT_EQ(other_node.read("door.sys"), kDoorSysRewritten);
    }
}

INSTANTIATE_TEST_SUITE_P(Owner, LinkedDropDirectory, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "planted_by_another_user"
                                                                        : "made_by_the_doors_user") +
                                    (std::get<1>(info.param) ? "_without_openat2" : "");
                         });

}  // namespace
}  // namespace testing_support
