// zm --check: zm3.cfg and the drop file read by the door's and the kit's own readers, the boards'
// lists opened and counted, and every problem a run would meet listed. Nothing is written: no
// line, no console, no ZMERROR.DAT.
#include "node_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/door.h"
#include "door/door_state.h"
#include "kit/od_check.h"
#include "kit/od_door.h"
#include "platform/dos.h"
#include "platform/text_reader.h"

namespace door {

namespace {

// A Linux path as the sysop reads it best: from the root, without "." steps.
std::string absolute(const std::string& path) {
    // On failure the library gives an empty path, and the text is then returned unchanged.
    // Normalising works on the text alone, so the file need not exist and symbolic links are not
    // followed: from /srv/bbs, "./lists/a.txt" becomes "/srv/bbs/lists/a.txt".
    std::error_code ignored;
    const auto full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

// A text without its line end.
std::string without_line_end(const char* text) {
    // Takes off any run of CR and LF at the end, so "ALPHA\r\n" gives "ALPHA". A line end left in
    // a name would break the table row it is printed in.
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

const char* layout_name(int8_t layout) {
    switch (layout) {
        case INFO_DORINFO:
            return "DORINFO1.DEF";
        case INFO_CHAIN_TXT:
            return "chain.txt (WWIV)";
        case INFO_SFDOORS_DAT:
            return "sfdoors.dat (Spitfire)";
        case INFO_DOOR_SYS_FULL:
            return "door.sys, full layout";
        case INFO_DOOR_SYS_SHORT:
            return "door.sys, short layout";
        case INFO_CALLINFO_BBS:
            return "callinfo.bbs";
        case INFO_DOOR32_SYS:
            return "door32.sys";
        default:
            return "none";
    }
}

// One board's row of the table.
struct BoardRow {
    // The rows are kept in a vector counting from 0, so rows[i] describes board i + 1 of the
    // shared table.
    std::string name;
    std::string written;   // its list path as zm3.cfg holds it
    std::string resolved;  // the Linux path a run opens
    std::string opens;     // "yes", or why not
    long lines = -1;       // lines of the list; -1 when it does not open
};

// Opens the list as the search does and counts its lines (a line longer than the search's buffer
// comes in pieces, counted once).
void look_at_list(int row, BoardRow& out) {
    // Needs usable drive settings, which check_node tests first. On failure `lines` keeps its -1,
    // the mark that the table and the problem list go by.
    platform::dos::TextReader list;
    if (!list.open(var.boardpath[row])) {
        out.opens = std::strerror(errno);
        return;
    }
    out.opens = "yes";
    out.lines = 0;
    // sizeof takes only the size of the search's buffer; its contents are not touched.
    char buf[sizeof stuff];
    long size;
    bool open_line = false;
    // A negative size ends the list. Only a piece ending in a newline completes a line, so a long
    // line in three pieces adds one. The test for size 0 keeps buf[size - 1] inside the buffer.
    while ((size = list.next(buf, sizeof buf)) >= 0) {
        open_line = size == 0 || buf[size - 1] != '\n';
        if (!open_line) ++out.lines;
    }
    // Counts a last line that has no line end: "abc\ndef" gives 1 in the loop and 2 here.
    if (open_line) ++out.lines;
}

// Text from the node's files and settings as the sysop's terminal is given it: a control
// character (an escape sequence's start among them), a C1 control or a byte that is not part of
// UTF-8 is shown as \e or \xNN, so nothing a caller's or board's name holds acts on the terminal.
std::string shown(const std::string& text) {
    std::string out;
    const auto hex = [&out](unsigned char b) {
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X", b);
        out += code;
    };
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            whole = false;  // a C1 control
        if (b == 0x1B) {
            out += "\\e";
        } else if (b < 0x20 || b == 0x7F || !whole) {
            hex(b);
        } else {
            out.append(text, i, length);  // printable ASCII, or a whole UTF-8 character
            i += length;
            continue;
        }
        ++i;
    }
    return out;
}

std::string in_quotes(const std::string& text) {
    return "\"" + text + "\"";
}

// Pads on the right but never cuts, so the width must be at least that of the longest text in the
// column. It counts bytes, not characters.
void print_padded(const std::string& text, std::size_t width) {
    std::printf("  %-*s", static_cast<int>(width), text.c_str());
}

// The drop file and the settings, as the kit's start-up finds them.
void report_drop_file(const od_setup_check& setup, std::vector<std::string>& problems) {
    std::printf("\nDrop file\n");
    std::printf("  directory     %s\n", shown(setup.drop_dir).c_str());
    if (setup.named_file[0])
        std::printf("  named by      DOOR_DROP_FILE=%s\n", shown(setup.named_file).c_str());
    if (setup.dropfile[0]) {
        std::printf("  file          %s\n", shown(absolute(setup.dropfile)).c_str());
        std::printf("  layout        %s%s\n", layout_name(setup.layout),
                    setup.exitinfo ? ", then EXITINFO.BBS" : "");
        std::printf("  caller        %s\n", shown(od_control.user_name).c_str());
        std::printf("  terminal      %s\n", od_control.od_avatar     ? "AVATAR"
                                            : od_control.caller_ansi ? "ANSI"
                                                                     : "neither ANSI nor AVATAR");
        std::printf("  minutes left  %d\n", od_control.caller_timelimit);
        std::printf("  speed         %s\n", setup.speed);
        std::printf("  line          %s%s\n", shown(setup.line).c_str(),
                    setup.local_logon ? " (a local log-on: no line is used)" : "");
    } else {
        std::printf("  file          none read\n");
    }
    std::printf("  console       %s\n", setup.console[0] ? shown(setup.console).c_str() : "-");
    for (int i = 0; i < setup.problem_count; ++i) problems.emplace_back(setup.problems[i]);
}

// The board list, read by the door's own reader; each board's list looked at when the drives
// resolve. False when zm3.cfg does not open.
bool read_boards(const od_setup_check& setup, BoardListNotes& notes, std::vector<BoardRow>& rows,
                 std::vector<std::string>& problems) {
    platform::dos::File cfg = platform::dos::open("zm3.cfg", "r");
    if (!cfg) {
        problems.push_back(std::string("zm3.cfg cannot be opened (") + std::strerror(errno) +
                           "): a run stops with errorlevel 1");
        return false;
    }
    load_board_table(cfg.get(), &notes);
    // The texts are built as strings and moved in: GCC 12's Release build warns falsely
    // (-Werror=restrict) on assigning a C string to a member once this is inlined.
    for (int row = 1; row < entry; ++row) {
        BoardRow r;
        r.name = without_line_end(var.boardname[row]);
        r.written = std::string(notes.written_path[row]);
        if (setup.drives_usable) {
            r.resolved = absolute(platform::dos::resolve(var.boardpath[row]));
            look_at_list(row, r);
        } else {
            r.resolved = std::string("-");
            r.opens = std::string("not tried (DOOR_DRIVE_x)");
        }
        rows.push_back(r);
    }
    return true;
}

// The boards' table, each column as wide as its widest entry.
void report_boards(const std::vector<BoardRow>& rows) {
    std::printf("\nBoards (zm3.cfg)\n");
    std::size_t name_width = 4, written_width = 9, resolved_width = 10;
    for (const auto& r : rows) {
        name_width = std::max(name_width, shown(r.name).size());
        written_width = std::max(written_width, shown(r.written).size());
        resolved_width = std::max(resolved_width, shown(r.resolved).size());
    }
    std::printf("  %3s", "#");
    print_padded("name", name_width);
    print_padded("list path", written_width);
    print_padded("Linux path", resolved_width);
    std::printf("  opens  lines\n");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BoardRow& r = rows[i];
        std::printf("  %3zu", i + 1);
        print_padded(shown(r.name), name_width);
        print_padded(shown(r.written), written_width);
        print_padded(shown(r.resolved), resolved_width);
        if (r.lines >= 0) {
            std::printf("  yes    %ld\n", r.lines);
        } else {
            std::printf("  no: %s\n", r.opens.c_str());
        }
    }
    if (rows.empty()) std::printf("  (none)\n");
}

// What a run would meet in the board list.
void board_list_problems(const od_setup_check& setup, const BoardListNotes& notes, bool have_cfg,
                         const std::vector<BoardRow>& rows, std::vector<std::string>& problems) {
    int first_done = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const BoardRow& r = rows[i];
        const std::string board = "board " + std::to_string(row) + " " + in_quotes(r.name);
        const std::string stored = var.boardpath[row];
        if (r.written.size() > stored.size() && r.written.compare(0, stored.size(), stored) == 0) {
            if (r.written.size() > sizeof var.boardpath[row] - 1) {
                problems.push_back(board + ": its list path has " + std::to_string(r.written.size()) +
                                   " characters; a run uses the first 59: " + in_quotes(stored));
            } else {
                problems.push_back(board + ": zm3.cfg ends without a line end, so its list path loses " +
                                   "its last character: " + in_quotes(stored));
            }
        }
        if (setup.drives_usable && r.lines < 0) {
            problems.push_back(board + ": its list " + in_quotes(stored) + " does not open (" + r.opens +
                               "): a search shows an error for it and goes on");
        }
        if (!first_done && ends_chooser_list(var.boardname[row])) first_done = row;
    }
    if (first_done) {
        const int last = static_cast<int>(rows.size());
        const std::string listed = first_done == 1
                                       ? "lists no board"
                                       : "lists boards 1 to " + std::to_string(first_done - 1) + " only";
        problems.push_back("board " + std::to_string(first_done) + " " +
                           in_quotes(rows[first_done - 1].name) + " holds DONE!: the chooser " + listed +
                           ", hiding boards " + std::to_string(first_done) + " to " + std::to_string(last) +
                           "; a search of every list still reads them");
    }
    if (have_cfg && rows.empty()) problems.push_back("zm3.cfg names no board: a search has no list to read");
    if (notes.past_limit > 0) {
        problems.push_back("zm3.cfg holds " + std::to_string(notes.past_limit) +
                           " more boards after the 74th: a run reads the first 74 only");
    }
}

// The closing verdict: 0 when nothing was found, else 1 after the list of problems.
int report_problems(const std::vector<std::string>& problems) {
    std::printf("\n");
    if (problems.empty()) {
        std::printf("No problems: a run would start cleanly.\n");
        return 0;
    }
    std::printf("Problems\n");
    // Problems quote names and paths from the node's files: shown as the table shows them.
    for (const auto& p : problems) std::printf("  - %s\n", shown(p).c_str());
    return 1;
}

}  // namespace

int check_node() {
    std::vector<std::string> problems;
    std::printf("%s: checking the node in %s\n", version_text(), platform::dos::current_directory().c_str());
    const od_setup_check setup = od_check_setup();
    report_drop_file(setup, problems);
    BoardListNotes notes;
    std::vector<BoardRow> rows;
    const bool have_cfg = read_boards(setup, notes, rows, problems);
    report_boards(rows);
    board_list_problems(setup, notes, have_cfg, rows, problems);
    return report_problems(problems);
}

}  // namespace door
