// Many nodes at once: each a door in its own node directory with its own drop file, its caller a
// scripted client over a socket pair doing a whole session (menu, a search with matches, a page
// and a missing list, the chooser, quit). Every node ends with errorlevel 0 and its own drop file
// rewritten; the error log they share holds whole lines only. ZM_LOAD_NODES sets how many nodes
// (5 by default; `make load` runs 50).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <thread>

#include "e2e_harness.h"

namespace testing_support {
namespace {

constexpr Timeout kStepTimeout = 60s;  // generous: fifty doors share two processors in CI

int node_count() {
    const char* text = std::getenv("ZM_LOAD_NODES");
    int n = text ? std::atoi(text) : 5;
    return n > 0 ? n : 5;
}

std::string user_name(int node) {
    return "caller" + std::to_string(node);
}
int minutes(int node) {
    return 20 + node;
}

// The directory the doors share: zm3.cfg, the file lists and ZMERROR.DAT.
void set_up_shared(const Node& shared) {
    std::string few, other;
    for (int i = 0; i < 15; ++i) few += "ZMLOAD" + std::to_string(i) + ".ZIP  a file to find\r\n";
    few += "NOTHIS.ZIP  not a match\r\n";
    other = "ZMLOADX.ZIP  another\r\nZMLOADY.ZIP  and one more\r\n";
    shared.write("LISTS/FEW.TXT", few);
    shared.write("LISTS/OTHER.TXT", other);
    shared.write_config({{"Few Files BBS", "555-0101", "Springfield, IL", "LISTS\\FEW.TXT"},
                         {"Gone BBS", "555-0102", "Nowhere, NV", "LISTS\\GONE.TXT"},
                         {"Other BBS", "555-0103", "Chicago, IL", "LISTS\\OTHER.TXT"}});
}

// "* ERROR *  Could not find LISTS\GONE.TXT" and a time stamp such as "Mon Mar 04 09:05:03 2026".
bool is_whole_log_line(const std::string& line) {
    const std::string text = "* ERROR *  Could not find LISTS\\GONE.TXT";
    if (!line.starts_with(text) || line.size() != text.size() + 24) return false;
    const std::string stamp = line.substr(text.size());
    const std::string days = "SunMonTueWedThuFriSat";
    if (days.find(stamp.substr(0, 3)) % 3 != 0) return false;
    const char* shape = "aaa Aaa 00 00:00:00 0000";  // a: letter, 0: digit, others as they are
    for (size_t i = 0; i < stamp.size(); ++i) {
        const char want = shape[i];
        const unsigned char c = static_cast<unsigned char>(stamp[i]);
        const bool ok = want == '0'                    ? std::isdigit(c) != 0
                        : (want == 'a' || want == 'A') ? std::isalpha(c) != 0
                                                       : stamp[i] == want;
        if (!ok) return false;
    }
    return true;
}

// One caller's whole session; returns what went wrong, or nothing.
std::string run_session(Session& s) {
    auto step = [&](bool ok, const char* what) {
        return ok ? std::string() : std::string(what) + "\n" + s.screen_dump(Side::Caller);
    };
    std::string fault;
    auto wait = [&](std::string_view text) { return s.wait_for_text(Side::Caller, text, kStepTimeout); };
    if (!(fault = step(wait("Begin search"), "no menu")).empty()) return fault;
    s.send("S");
    if (!(fault = step(wait("ENTER SEARCH STRING"), "no search box")).empty()) return fault;
    s.send("zmload\r");
    if (!(fault = step(wait("PRESS Q TO QUIT OR ANY OTHER KEY"), "no page prompt")).empty()) return fault;
    s.send(" ");
    if (!(fault = step(wait("or Q to QUIT searching."), "first list did not end")).empty()) return fault;
    s.send("x");
    // The missing list is shown and logged; the last list completes the search.
    if (!(fault = step(wait("SEARCH COMPLETED"), "search did not complete")).empty()) return fault;
    if (!(fault = step(s.wait_for_row_text(Side::Caller, 12, "ZMLOADY.ZIP", kStepTimeout),
                       "last list's matches missing"))
             .empty()) {
        return fault;
    }
    s.send("x");
    if (!(fault = step(wait("Begin search"), "no menu after the search")).empty()) return fault;
    s.send("C");
    if (!(fault = step(wait("ESC = Done"), "no chooser")).empty()) return fault;
    s.send(" \x1b");
    if (!(fault = step(s.wait_for_row_text(Side::Caller, 2, "[<]=LEFT [>]=RIGHT", kStepTimeout),
                       "chooser did not close"))
             .empty()) {
        return fault;
    }
    s.send("Q");
    std::optional<int> code = s.wait_exit(kStepTimeout);
    if (code != 0) return "exit code " + (code ? std::to_string(*code) : std::string("none"));
    return {};
}

TEST(Load, NodesAtOnceEachEndWithItsOwnDropFile) {
    const int n = node_count();
    Node shared;
    set_up_shared(shared);
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < n; ++i) {
        nodes.push_back(std::make_unique<Node>());
        nodes.back()->write_lf_lines("door.sys", door_sys_short(user_name(i), minutes(i)));
        SessionOptions o;
        o.console = Console::None;
        o.working_dir = shared.dir();
        o.env = {{"DOOR_DROP_DIR", nodes.back()->dir().string()}};
        sessions.push_back(std::make_unique<Session>(*nodes.back(), o));
    }
    std::vector<std::string> faults(n);
    std::vector<std::thread> callers;
    for (int i = 0; i < n; ++i) {
        callers.emplace_back([&, i] { faults[i] = run_session(*sessions[i]); });
    }
    for (auto& t : callers) t.join();

    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(faults[i], "") << "node " << i;
        // Rewritten (CR LF line ends) with this node's own caller and minutes.
        EXPECT_EQ(nodes[i]->read("door.sys"), crlf_lines(door_sys_short(user_name(i), minutes(i))))
            << "node " << i;
    }
    // One line per session for the missing list, each whole.
    std::vector<std::string> log = shared.lines("ZMERROR.DAT");
    EXPECT_EQ(log.size(), static_cast<size_t>(n));
    for (const auto& line : log) EXPECT_TRUE(is_whole_log_line(line)) << line;
    const std::string bytes = shared.read("ZMERROR.DAT");
    size_t line_ends = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) {
        ++line_ends;
    }
    EXPECT_EQ(line_ends, static_cast<size_t>(n)) << "lines cut or run together";
    EXPECT_TRUE(bytes.ends_with("\r\n"));
}

}  // namespace
}  // namespace testing_support
