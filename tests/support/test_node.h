// A node directory for one end-to-end run: a fresh temporary directory holding the drop file,
// zm3.cfg and the file lists, removed with everything in it when the Node goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace testing_support {

struct Board {
    std::string name;
    std::string phone;
    std::string address;
    std::string list_path;  // as the door reads it (a DOS name or a path relative to the node)
};

class Node {
  public:
    Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::filesystem::path& dir() const { return dir_.path(); }
    std::filesystem::path path(std::string_view name) const { return dir_.path() / name; }

    // Writes the bytes as they are (parent directories made as needed).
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
    // Copies a file in under `name`; fails (to be asserted by the caller) when `from` cannot be read.
    [[nodiscard]] ::testing::AssertionResult copy_in(const std::filesystem::path& from,
                                                     std::string_view name) const;

    // zm3.cfg with four CR LF lines per board.
    void write_config(const std::vector<Board>& boards) const;

  private:
    test_core::TempDir dir_;
};

// The lines joined, each ended with CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);
// The lines joined, each ended with LF alone.
std::string lf_lines(const std::vector<std::string>& lines);

// The lines of a short-layout door.sys: name, port 1, speed, minutes left, G or M.
std::vector<std::string> door_sys_short(std::string_view user_name, int minutes, unsigned baud = 38400,
                                        bool ansi = true);

// A 52-line DOOR.SYS as a BBS of today writes it (the password "SECRET" on line 14), with the
// given minutes left on line 19 and the same time in seconds on line 18.
std::vector<std::string> door_sys_52(const char* minutes);

// The lines of a 12-line DORINFO1.DEF for a remote caller on COM1.
std::vector<std::string> dorinfo(std::string_view first_name, std::string_view last_name, int minutes,
                                 unsigned baud = 38400, bool ansi = true);

}  // namespace testing_support
