// The trace file that DOOR_TRACE names: what happened on a call, one time-stamped record a line,
// for the sysop who must find out why a call went as it did ("the door hangs up under BBS X").
//
//   14:05:12.351 out    "\e[2J\e[1;1HZelko - Marva\n\r"
//   14:05:13.002 in     "Q"
//   14:05:13.010 end    errorlevel 0: the door ended the call
//
// Records: the caller's bytes in and out as the kit sees them (after the line's telnet and UTF-8
// decoding; printable characters as they are, others as \e \r \n \t \a \b \\ \" or \xNN), line
// events (opened, carrier, DTR, released), signals, the drop files found and written (names and
// sizes only: some hold the caller's password), why the call ended, the exit code.
//
// Off unless DOOR_TRACE is set: then on() is one test of a flag and nothing else runs, so callers
// write `if (trace::on()) trace::note(...)`. The file is appended to, created owner-only; a path
// that is no regular file is refused (start-up says so in one line) and the door runs without a
// trace. Writing never blocks the door and never reaches the caller's line: a record that cannot
// be written (a full disk) is dropped, and the number dropped is noted once writing works again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform::trace {

namespace detail {
inline std::atomic<bool> enabled{false};
}

inline bool on() {
    return detail::enabled.load(std::memory_order_relaxed);
}

// Opens the trace at path (DOOR_TRACE's value); an empty path leaves the trace off. True when on;
// false with why in *reason (when not null) when the path cannot be used. Registers the flush of
// the last output record for every way out. The first record names program (null: the
// program's file name).
bool open(const std::string& path, std::string* reason = nullptr, const char* program = nullptr);
// Writes what is pending and turns the trace off (a later open starts again).
void close();

// The caller's bytes: received (after decoding) and sent (before encoding). Sent bytes gather
// into one record until flush() or a record of another kind; a record is cut into lines after
// each line feed (and a carriage return that follows it).
void caller_in(const uint8_t* bytes, size_t size);
void caller_out(const uint8_t* bytes, size_t size);
// The driver wrote its buffer out: the gathered output becomes a record now.
void flush();

// One record of the given kind ("line", "signal", "drop", "end", "exit", ...); control characters
// in the text are shown as in byte records.
void note(const char* kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A file the door found and is about to read: its name, the Linux path it was found at and the
// number of its lines, never its content. The file is read to count and then rewound.
void found_file(const char* name, const std::string& path, std::FILE* file);

// How bytes are shown in a record, without quotes: for the tests and the trace itself.
std::string readable(const uint8_t* bytes, size_t size);

}  // namespace platform::trace
