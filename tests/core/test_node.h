// A node directory for one run of the door (an end-to-end test or a benchmark): a fresh temporary
// directory holding the drop file, zm3.cfg and the file lists, removed with everything in it when
// the Node goes; and the drop-file and zm3.cfg builders that fill it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace test_core {

struct Board {
    std::string name;
    std::string phone;
    std::string address;
    std::string list_path;  // as the door reads it (a DOS name or a path relative to the node)
};

class Node {
  public:
    // Throws std::runtime_error when no directory can be made.
    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path path(std::string_view name) const { return dir_.path() / name; }

    // Writes the bytes as they are (parent directories made as needed); throws std::runtime_error
    // when they cannot be written, which fails the test that wrote them.
    void write(std::string_view name, std::string_view bytes) const;
    // Writes text lines, each ended with CR LF.
    void write_lines(std::string_view name, const std::vector<std::string>& lines) const;
    // Writes text lines each ended with LF alone, as Linux BBS packages write drop files. The door's
    // rewrite gives back the lines it did not change with CR LF, so a file that reads back as
    // crlf_lines(lines) was rewritten.
    void write_lf_lines(std::string_view name, const std::vector<std::string>& lines) const;
    std::string read(std::string_view name) const;  // empty when missing
    bool exists(std::string_view name) const;
    // The file's lines without their line ends (CR LF or LF).
    std::vector<std::string> lines(std::string_view name) const;
    // Every file below the node with its bytes, by its path relative to the node: two snapshots
    // compare equal when a run wrote nothing.
    std::map<std::string, std::string> snapshot() const;
    // Copies a file in under `name`; false (to be asserted by the caller) when `from` cannot be
    // read, with the reason on standard error.
    [[nodiscard]] bool copy_in(const std::filesystem::path& from, std::string_view name) const;

    // zm3.cfg with four CR LF lines per board.
    void write_config(const std::vector<Board>& boards) const;

  private:
    TempDir dir_;
};

// zm3.cfg's bytes: four CR LF lines per board.
std::string zm3_cfg(const std::vector<Board>& boards);

// The lines joined, each ended with CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);
// The lines joined, each ended with LF alone.
std::string lf_lines(const std::vector<std::string>& lines);

// The lines of a short-layout door.sys: name, port 1, speed, minutes left, G or M.
std::vector<std::string> door_sys_short(std::string_view user_name, int minutes, unsigned baud = 38400,
                                        bool ansi = true);

// A 52-line DOOR.SYS as a BBS of today writes it (the password "SECRET" on line 14), with the
// given minutes left on line 19 and the same time in seconds on line 18; a remote caller on COM1
// at 38400, or with remote false a local log-on (COM0: and speed 0).
std::vector<std::string> door_sys_52(const char* minutes, bool remote = true);

// The lines of a 12-line DORINFO1.DEF for a remote caller on COM1.
std::vector<std::string> dorinfo(std::string_view first_name, std::string_view last_name, int minutes,
                                 unsigned baud = 38400, bool ansi = true);

}  // namespace test_core

// The names the tests know them by.
namespace testing_support {
using test_core::Board;
using test_core::crlf_lines;
using test_core::door_sys_52;
using test_core::door_sys_short;
using test_core::dorinfo;
using test_core::lf_lines;
using test_core::Node;
using test_core::zm3_cfg;
}  // namespace testing_support
