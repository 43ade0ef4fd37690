// DOS file names and files on Linux.
//
// A DOS name uses backslashes; a drive letter maps through DOOR_DRIVE_<letter> when set. A name
// that does not exist as written is matched without regard to case, component by component.
// Text files read CR LF as one line feed and are written with CR LF.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace platform::dos {

// The Linux path for a DOS name: existing components matched regardless of case; components that
// do not exist are kept as written. An unusable DOOR_DRIVE_<letter> ends the program
// (settings::kExitBadDrive) with one line on standard error.
std::string resolve(const std::string& dos_name);

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens a DOS name ("r", "w", "a", "r+b", ...); nullptr with errno set when it fails.
File open(const std::string& dos_name, const char* mode);

// Text mode reading: like fgets into buf of size n, with a CR before LF dropped. Returns nullptr
// at end of file. A line longer than the buffer is split; the rest comes with the next call.
char* read_text_line(char* buf, int n, std::FILE* f);

// Text mode writing: every line feed written as CR LF.
void write_text(std::FILE* f, const char* text);

// Writes a text file in one step: a new file beside it, put in place with rename, keeping the old
// file's owner and permissions. Returns false (and leaves the old file whole) when it cannot.
bool replace_file(const std::string& path, const std::string& content);

// Current directory and drive (the shell records and restores them).
std::string current_directory();
bool change_directory(const std::string& path);

}  // namespace platform::dos
