// DOS file names and files on Linux.
//
// A DOS name uses backslashes; a drive letter maps through DOOR_DRIVE_<letter> when set. A name
// that does not exist as written is matched without regard to case, component by component.
// Text files read CR LF as one line feed and are written with CR LF.
//
// Drive letters: "C:\DOORS\ZM" becomes "$DOOR_DRIVE_C/DOORS/ZM" and "C:ZM" becomes
// "$DOOR_DRIVE_C/ZM" (a drive's current directory is its root). Without a mapping the drive
// letter is dropped and the rest is taken as written: "C:\DOORS" is "/DOORS", "C:ZM" is "ZM"
// in the current directory. Plain Linux paths pass through unchanged apart from case matching.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/settings.h"

namespace platform::dos {

// The Linux path for a DOS name: existing components matched regardless of case; components that
// do not exist are kept as written. A drive letter maps through DOOR_DRIVE_<letter> as it is set
// (start-up has checked the settings), so a name on a drive whose directory is gone does not open.
std::string resolve(const std::string& dos_name);

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Checks every DOOR_DRIVE_<letter> that is set: each must name an existing directory. Returns
// false, with the first that does not in *unusable (when not null), exit code kExitBadDrive.
bool check_drive_settings(settings::Unusable* unusable);

// Opens a DOS name ("r", "w", "a", "r+b", "rt", ...); nullptr with errno set when it fails. Only a
// regular file is opened: a directory is refused with EISDIR as on DOS, and a FIFO, socket or
// device with ENXIO, without waiting for a writer or a device (so none can hold the door up). A
// file opened only for reading is read without waiting: a kernel file whose read would wait
// (/proc/kmsg) gives what it holds and then reads as ended. A link another user planted in a
// shared directory is refused with EACCES (platform/links.h). Files are not inherited by child
// processes.
File open(const std::string& dos_name, const char* mode);

// Text mode reading: like fgets into buf of size n, with a CR before LF dropped (a lone CR is an
// ordinary character). Returns nullptr at end of file. A line longer than the buffer is split;
// the rest comes with the next call.
char* read_text_line(char* buf, int n, std::FILE* f);

// Text mode writing: every line feed written as CR LF.
void write_text(std::FILE* f, const char* text);

// Writes a file in one step: a new file beside it, put in place with rename, keeping the old
// file's owner and permissions. The new file is unnamed (O_TMPFILE) until it is linked in for
// the rename, and readable by its owner only until it is in place, so a door killed meanwhile
// leaves nothing anybody else can read; where the filesystem has no unnamed files it is named
// ".NAME.PID.zm-new" while it is written. Such a copy a killed door left is removed by the next
// replacement of the file. `content` is written byte for byte (callers give CR LF line
// ends). A symbolic link is followed: the file it names is replaced, in that file's directory,
// and the link stays; a link another user planted is not (EACCES, platform/links.h). Returns false with errno
// set (and leaves the old file whole, and no temporary file) when it cannot. `path` is a DOS name or a Linux
// path.
bool replace_file(const std::string& path, const std::string& content);

// Appends bytes to a file (created when missing) with a single write, so they are there whole or
// not at all: a write cut short by a full disk is taken back. False with errno set when the file
// cannot be opened (see open) or the bytes cannot be written.
bool append_whole(const std::string& dos_name, const std::string& bytes);

// Current directory and drive (the shell records and restores them).
std::string current_directory();
bool change_directory(const std::string& path);

}  // namespace platform::dos
