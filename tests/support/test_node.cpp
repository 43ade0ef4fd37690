/*
 * Builds a throwaway directory with the input files of one run and reads back what the run left
 * there. The constructor makes the directory and the destructor removes it, so a path handed out
 * is of use only while the Node lives. Text lines are joined first and then written in binary
 * mode, so the line ends on disk are exactly the chosen ones. The drop-file functions return bare
 * lines, and the test picks CR LF or LF by the method it passes them to.
 */
#include "test_node.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

Node::Node() {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "zm-node-XXXXXX";
    std::string pattern = base.string();
    // mkdtemp replaces the six X in place with the name it made, which is why it gets a writable
    // string and the result is read from there.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a node directory");
    dir_ = pattern;
}

Node::~Node() {
    // With an error_code these calls report instead of throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    // A test may have made the node read-only; give it back so it can be removed.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(dir_, ignored);
}

void Node::write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path p = path(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // ADD_FAILURE marks the test as failed but lets it run on.
    if (!out) ADD_FAILURE() << "cannot write " << p;
}

void Node::write_lines(std::string_view name, const std::vector<std::string>& lines) const {
    write(name, crlf_lines(lines));
}

void Node::write_lf_lines(std::string_view name, const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    write(name, text);
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string Node::read(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream all;
    // For a missing file nothing is inserted and the result is empty, just as for an empty file;
    // exists() tells the two apart.
    all << in.rdbuf();
    return all.str();
}

bool Node::exists(std::string_view name) const {
    return std::filesystem::exists(path(name));
}

std::vector<std::string> Node::lines(std::string_view name) const {
    std::vector<std::string> out;
    std::string text = read(name);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed still counts: "a\r\n\nb" gives "a", "" and "b", while a
        // line feed at the very end adds no empty line.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

::testing::AssertionResult Node::copy_in(const std::filesystem::path& from, std::string_view name) const {
    std::filesystem::path to = path(name);
    std::filesystem::create_directories(to.parent_path());
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return ::testing::AssertionFailure() << "cannot copy " << from << ": " << error.message();
    return ::testing::AssertionSuccess();
}

void Node::write_config(const std::vector<Board>& boards) const {
    std::vector<std::string> lines;
    // Boards follow each other with no separator or count, so an empty field still has to take up
    // its line.
    for (const auto& b : boards) {
        lines.push_back(b.name);
        lines.push_back(b.phone);
        lines.push_back(b.address);
        lines.push_back(b.list_path);
    }
    write_lines("zm3.cfg", lines);
}

std::vector<std::string> door_sys_short(std::string_view user_name, int minutes, unsigned baud, bool ansi) {
    return {std::string(user_name), "1", std::to_string(baud), std::to_string(minutes), ansi ? "G" : "M"};
}

std::vector<std::string> dorinfo(std::string_view first_name, std::string_view last_name, int minutes,
                                 unsigned baud, bool ansi) {
    return {"TEST BBS",
            "SAM",
            "SYSOP",
            "COM1",
            std::to_string(baud) + " BAUD,N,8,1",
            "0",
            std::string(first_name),
            std::string(last_name),
            "SPRINGFIELD, IL",
            ansi ? "1" : "0",
            "10",
            std::to_string(minutes)};
}

}  // namespace testing_support
