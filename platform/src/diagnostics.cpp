// Diagnostic lines on standard error, kept off the caller's line: see diagnostics.h.
#include "platform/diagnostics.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "platform/line_config.h"

namespace platform::diagnostics {
namespace {

// While this is false, print() and write() put out their text without looking at where standard
// error leads.
bool caller_on_line = false;

}  // namespace

void set_caller_on_line(bool caller) {
    caller_on_line = caller;
}

bool stderr_reaches_caller() {
    // Asked afresh for each message, so redirecting standard error later changes the answer.
    return caller_on_line && serial::is_callers_line(STDERR_FILENO);
}

bool print(const char* format, ...) {
    if (stderr_reaches_caller()) return false;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    return true;
}

// Takes the text literally: a % in it is harmless here, but print() would read it as a conversion.
bool write(const char* text) {
    if (stderr_reaches_caller()) return false;
    std::fputs(text, stderr);
    std::fflush(stderr);
    return true;
}

void reset_for_tests() {
    caller_on_line = false;
}

}  // namespace platform::diagnostics
