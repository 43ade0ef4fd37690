// The program's diagnostic lines for the sysop on standard error, kept off the caller's line.
//
// A BBS may give the door one pseudo-terminal for standard input, output and error, or hand it
// the caller's socket as all three: standard error is then the caller's line, and a line written
// there would land on the caller's screen. Once start-up knows the call has a caller (a remote
// call, from the drop file), lines are not written to a standard error that is the caller's line
// (serial::is_callers_line): what is meant for the local screen is on the sysop's console alone.
// Before that (no drop file read yet, or a local log-on) standard error gets them as usual.
#pragma once

namespace platform::diagnostics {

// Start-up has found a caller on the line in force (or, false, none: a local log-on).
void set_caller_on_line(bool caller);

// True when a line written to standard error now would reach the caller.
bool stderr_reaches_caller();

// Writes one formatted line to standard error, unless it would reach the caller. False when it
// was kept back.
bool print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text as it is, under the same rule.
bool write(const char* text);

void reset_for_tests();

}  // namespace platform::diagnostics
