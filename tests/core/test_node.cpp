// Node directories and the drop-file and zm3.cfg builders.
#include "test_node.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_core {

// TempDir signals failure with an empty path and does not throw, so this check turns that into an
// exception. The other methods then rely on dir() naming a real directory.
Node::Node() : dir_("zm-node") {
    if (!dir_) throw std::runtime_error("cannot make a node directory");
}

void Node::write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path p = path(name);
    // The name may hold subdirectories, as in LISTS/B1.BBS, and an ofstream does not create them.
    // Directories that already exist are no error here.
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps line ends exactly as the caller built them, and truncation means a second
    // write under the same name replaces the first.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void Node::write_lines(std::string_view name, const std::vector<std::string>& lines) const {
    write(name, crlf_lines(lines));
}

void Node::write_lf_lines(std::string_view name, const std::vector<std::string>& lines) const {
    write(name, lf_lines(lines));
}

std::map<std::string, std::string> Node::snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
        // Directories and sockets such as zm-console.sock get no entry, so an empty directory left
        // by a run does not show in the comparison.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys are relative to the node, so they do not depend on the random directory name. The
        // stream buffer iterators take every byte, whitespace included.
        files[std::filesystem::relative(entry.path(), dir()).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its ending too: {"A", "B"} becomes the six bytes A CR LF B CR LF, and an
    // empty list gives an empty string.
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string lf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

std::string Node::read(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream all;
    // A missing or empty file inserts nothing, so both come back as an empty string; exists()
    // tells them apart.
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
    // A line end at the very end of the text adds no empty line, but blank lines inside are kept:
    // "A\r\n\r\nB" gives "A", "" and "B".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

bool Node::copy_in(const std::filesystem::path& from, std::string_view name) const {
    std::filesystem::path to = path(name);
    std::filesystem::create_directories(to.parent_path());
    std::error_code error;
    // The error_code overload makes a failed copy a false return, whereas create_directories above
    // still throws.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) std::fprintf(stderr, "cannot copy %s: %s\n", from.c_str(), error.message().c_str());
    return !error;
}

void Node::write_config(const std::vector<Board>& boards) const {
    write("zm3.cfg", zm3_cfg(boards));
}

std::string zm3_cfg(const std::vector<Board>& boards) {
    std::vector<std::string> lines;
    for (const auto& b : boards) {
        // The fields have no labels, so a board is known by position alone: two boards give eight
        // lines, and this push order must stay.
        lines.push_back(b.name);
        lines.push_back(b.phone);
        lines.push_back(b.address);
        lines.push_back(b.list_path);
    }
    return crlf_lines(lines);
}

std::vector<std::string> door_sys_short(std::string_view user_name, int minutes, unsigned baud, bool ansi) {
    // The order is the format: "JOHN DOE" with 60 minutes and the defaults gives JOHN DOE, 1,
    // 38400, 60, G.
    return {std::string(user_name), "1", std::to_string(baud), std::to_string(minutes), ansi ? "G" : "M"};
}

std::vector<std::string> dorinfo(std::string_view first_name, std::string_view last_name, int minutes,
                                 unsigned baud, bool ansi) {
    // Position matters to callers too: attach_test.cpp overwrites index 3, the port, with COM0 for
    // a local log-on.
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

// A 52-line DOOR.SYS as a BBS of today writes it: upper-case name, place and password, "GR",
// the default protocol letter "Z" on line 27 (which the layout reads as a number of uploads), and
// the kilobytes downloaded today on line 30, past the layout's 29 lines.
std::vector<std::string> door_sys_52(const char* minutes, bool remote) {
    return {remote ? "COM1:" : "COM0:",
            "38400",
            "8",
            "1",
            remote ? "38400" : "0",
            "Y",
            "N",
            "Y",
            "Y",
            "NOPE",
            "SPRINGFIELD, IL",
            "217-555-0101",
            "217-555-0102",
            "SECRET",
            "50",
            "12",
            "12/20/26",
            std::to_string(std::atol(minutes) * 60),
            minutes,
            "GR",
            "24",
            "N",
            "",
            "",
            "01/01/99",
            "7",
            "Z",
            "3",
            "0",
            "512",
            "9999",
            "01/01/80",
            "C:\\BBS\\MSGS",
            "C:\\BBS\\FILES",
            "NOPE",
            "NOPE",
            "00:00",
            "Y",
            "N",
            "Y",
            "7",
            "0",
            "12/20/26",
            "10:00",
            "10:30",
            "32767",
            "0",
            "0",
            "0",
            "HELLO THERE",
            "0",
            "10"};
}

}  // namespace test_core
