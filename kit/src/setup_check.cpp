// The set-up check: start-up's own steps, each stopped short of opening, ending or writing.
#include <string>

#include "kit/od_check.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/line_config.h"

namespace {

// Strips only the line feeds at the end: "a\nb\n\n" gives "a\nb", and a text of nothing but line
// feeds gives an empty string.
std::string without_line_end(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

}  // namespace

od_setup_check od_check_setup() {
    od_setup_check check;
    platform::settings::Unusable problem;
    // An unusable drive mapping ends start-up first; the drop-file directory may name that drive.
    if (!platform::dos::check_drive_settings(&problem)) {
        check.problems.push_back(platform::settings::describe(problem));
        check.drives_usable = false;
        return check;
    }

    // From here on a problem is recorded and the checks go on, so one call can report several.
    if (!choose_drop_directory()) check.problems.push_back(without_line_end(kDropDirTooLong));
    check.drop_dir = kit.ipath;
    switch (find_dropfile(&check.dropfile)) {
        case DropfileFound::Read:
            check.layout = od_control.od_info_type;
            check.exitinfo = read_exitinfo();
            break;
        case DropfileFound::Missing:
            check.problems.push_back(without_line_end(kDropfileMissing));
            break;
        case DropfileFound::Invalid:
            check.problems.push_back(without_line_end(kDropfileInvalid));
            // An invalid drop file is reported as a problem, and no name is left in the result.
            check.dropfile.clear();
            break;
    }

    // Asked after the drop-file step because DOOR32.SYS may name the line used when DOOR_LINE is
    // unset.
    check.line = platform::serial::line_setting();
    if (!platform::serial::check_line_setting(&problem))
        check.problems.push_back(platform::settings::describe(problem));

    // Must precede check_setting, whose default may be a socket in this directory; an empty path
    // is skipped because passing it would clear the directory.
    if (kit.ipath[0]) platform::console::set_socket_directory(kit.ipath);
    const bool local_logon = !call_is_remote();
    if (!platform::console::check_setting(platform::serial::line_is_stdio(), local_logon, &check.console,
                                          &problem))
        check.problems.push_back(platform::settings::describe(problem));
    return check;
}
