// Where the virtual console is shown and where its keys come from (DOOR_CONSOLE), and the
// services around it that are not conio operations.
//
//   tty          the program's own terminal (default when the caller is not on stdio)
//   none         headless: no drawing, no keys (default when the caller is on stdio)
//   /dev/...     a terminal device
//   listen:PATH  served on a unix socket to zm-attach (owner-only, peers checked)
// With DOOR_CONSOLE unset, a node whose drop-file directory is known serves its console on
// NAME-console.sock in that directory (NAME the program's, set_socket_name) when the caller is on stdio, or
// when the program has no terminal of its own (a BBS that hands the caller over a socket). In a local log-on
// nobody but the sysop can type: DOOR_CONSOLE=none, or a socket that cannot be served (named or the
// default), is refused there.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings.h"

namespace platform::console {

// Opens the console named by DOOR_CONSOLE. False, with what is wrong in *unusable (when not null,
// exit code settings::kExitBadConsole), when the value cannot be used: nothing is opened then.
// caller_on_stdio chooses the default; local_logon (no caller line) makes "none", or a listen:
// socket that cannot be served (the default one too), unusable. True when the console is open,
// or runs headless in place of one it could not have (a socket it cannot serve, no terminal of
// its own): then *headless (when not null, exit code 0) says which and why, for start-up to
// report; the platform prints nothing of it.
bool open(bool caller_on_stdio, bool local_logon = false, settings::Unusable* unusable = nullptr,
          settings::Unusable* headless = nullptr);

// The console open() would open, found without opening it: the setting in force (its default
// filled in) in *setting; false with what is wrong in *unusable when open() would refuse it, or
// would have to run headless.
bool check_setting(bool caller_on_stdio, bool local_logon, std::string* setting,
                   settings::Unusable* unusable);

// The drop-file directory (a DOS name or a path), where the default console socket is made;
// call before open(). Without it DOOR_DROP_DIR names the directory; an empty text clears it.
void set_socket_directory(const std::string& directory);

// The file name of the default console socket in that directory (a plain name, no slash; the
// program names it after itself); empty: zm-console.sock. Call before open().
void set_socket_name(const std::string& name);

// The socket the console is served on, or an empty string.
std::string socket_path();

// Draws what changed since the last update on the sysop's terminal, in one write. The conio
// operations call it themselves after a short delay; call it to draw at once.
void update();

// Suspends drawing and gives the terminal back (for the sysop's shell); resume() repaints all.
void suspend();
void resume();

// The terminal is put back as it was; called on every way out.
void close();

// True when a sysop terminal is attached (the shell needs one).
bool has_terminal();

// Descriptor that becomes readable when a local key may be waiting, or -1 (for the wait primitive).
// Changes not yet drawn are drawn first, since the caller is about to block.
int input_descriptor();
// True when, after input_descriptor(), a wait on it is woken by everything the console would do:
// nothing is left to draw or to send that the terminal or a viewer has not taken, and no lone
// Escape of the sysop's is being timed. The window's size is checked only as keys are looked for.
bool wait_sees_changes();

// Lines meant for the local screen only (the kit's critical errors, "MS-DOS Error ..."): shown on
// the console and written to standard error, never to the caller's line (nor to a standard error
// that is the caller's line: diagnostics.h).
void local_line(const char* text);

// Rings the sysop's terminal bell.
void bell();

// Test hooks: the screen's cells and injected keys, without a terminal.
uint16_t cell(int column, int row);  // character in the low byte, attribute in the high byte
void push_key(uint16_t code);
void reset_for_tests();

}  // namespace platform::console
