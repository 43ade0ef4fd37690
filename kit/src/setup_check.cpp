// The set-up check: start-up's own steps, each stopped short of opening, ending or writing.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/od_check.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/line_config.h"

namespace {

std::string without_line_end(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Copies text into a field of the check, always terminated. A text too long for it keeps its
// start and its end with " ... " between them: a problem names the setting first and gives the
// reason last, and both stay readable however long the setting's value is.
template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
    constexpr std::string_view kGap = " ... ";
    static_assert(N > kGap.size() + 2);
    std::string fitted = text;
    if (fitted.size() > N - 1) {
        const std::size_t keep = N - 1 - kGap.size();
        fitted = text.substr(0, keep / 2);
        fitted += kGap;
        fitted += text.substr(text.size() - (keep - keep / 2));
    }
    std::memcpy(field, fitted.data(), fitted.size());
    field[fitted.size()] = '\0';
}

void add_problem(od_setup_check& check, const std::string& text) {
    if (check.problem_count == OD_CHECK_MAX_PROBLEMS) return;
    put(check.problems[check.problem_count++], text);
}

// The speed in force and the line it came from; 0 is a local log-on.
std::string speed_text(const std::string& from) {
    const std::string where = from.empty() ? "" : " (" + from + ")";
    if (!call_is_remote()) return "0, a local log-on" + where;
    return std::to_string(dropfile::speed_to_write()) + " baud" + where;
}

}  // namespace

od_setup_check od_check_setup() {
    od_setup_check check{};
    check.drives_usable = true;
    check.layout = -1;
    platform::settings::Unusable problem;
    // An unusable drive mapping ends start-up first; the drop-file directory may name that drive.
    if (!platform::dos::check_drive_settings(&problem)) {
        add_problem(check, platform::settings::describe(problem));
        check.drives_usable = false;
        return check;
    }

    if (!choose_drop_directory()) add_problem(check, without_line_end(kDropDirTooLong));
    put(check.drop_dir, drop_directory());
    put(check.named_file, kit.named_dropfile);
    const std::string named = kit.named_dropfile;
    const std::string missing = without_line_end(kDropfileMissing);
    std::string dropfile;
    std::string why;
    switch (find_dropfile(&dropfile, &why)) {
        case DropfileFound::Read:
            put(check.dropfile, dropfile);
            check.layout = od_control.od_info_type;
            check.exitinfo = read_exitinfo();
            put(check.speed, speed_text(check.exitinfo ? "EXITINFO.BBS" : kit.storestr.speed_from));
            check.local_logon = !call_is_remote();
            if (!kit.storestr.rest_whole && dropfile::layout_to_rewrite(check.layout)) {
                add_problem(check, kit.storestr.name + " holds more than " +
                                       std::to_string(dropfile::kRestCapacity / 1024) +
                                       " KB after its layout's last line: a run leaves it as it is, "
                                       "without the minutes used");
            }
            break;
        case DropfileFound::Missing:
            if (named.empty()) {
                add_problem(check, missing);
            } else {
                add_problem(check, "DOOR_DROP_FILE \"" + named + "\" does not open (" + why +
                                       "): a run ends with \"" + missing + "\"");
            }
            break;
        case DropfileFound::Invalid:
            add_problem(check, without_line_end(kDropfileInvalid));
            break;
        case DropfileFound::NoLayout:
            add_problem(check, "DOOR_DROP_FILE \"" + named + "\" names no drop-file layout (" +
                                   kDropFileNames + "): a run ends with \"" + missing + "\"");
            break;
    }

    put(check.line, platform::serial::line_setting());
    if (!platform::serial::check_line_setting(&problem))
        add_problem(check, platform::settings::describe(problem));

    if (!drop_directory().empty()) platform::console::set_socket_directory(drop_directory());
    platform::console::set_socket_name(console_socket_name());
    const bool local_logon = !call_is_remote();
    std::string console;
    if (!platform::console::check_setting(platform::serial::line_is_stdio(), local_logon, &console, &problem))
        add_problem(check, platform::settings::describe(problem));
    put(check.console, console);
    return check;
}
