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

namespace kit {

namespace {

// Strips only the line feeds at the end: "a\nb\n\n" gives "a\nb", and a text of nothing but line
// feeds gives an empty string.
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

}  // namespace kit

od_setup_check od_check_setup() {
    od_setup_check check{};
    check.drives_usable = true;
    check.layout = -1;
    platform::settings::Unusable problem;
    // An unusable drive mapping ends start-up first; the drop-file directory may name that drive.
    if (!platform::dos::check_drive_settings(&problem)) {
        kit::add_problem(check, platform::settings::describe(problem));
        check.drives_usable = false;
        return check;
    }

    if (!kit::choose_drop_directory()) kit::add_problem(check, kit::without_line_end(kit::kDropDirTooLong));
    kit::put(check.drop_dir, kit::drop_directory());
    kit::put(check.named_file, kit::kit.named_dropfile);
    const std::string named = kit::kit.named_dropfile;
    const std::string missing = kit::without_line_end(kit::kDropfileMissing);
    std::string dropfile;
    std::string why;
    switch (kit::find_dropfile(&dropfile, &why)) {
        case kit::DropfileFound::Read:
            kit::put(check.dropfile, dropfile);
            check.layout = od_control.od_info_type;
            check.exitinfo = kit::read_exitinfo();
            kit::put(check.speed,
                     kit::speed_text(check.exitinfo ? "EXITINFO.BBS" : kit::kit.storestr.speed_from));
            check.local_logon = !kit::call_is_remote();
            if (!kit::kit.storestr.rest_whole && kit::dropfile::layout_to_rewrite(check.layout)) {
                kit::add_problem(check, kit::kit.storestr.name + " holds more than " +
                                            std::to_string(kit::dropfile::kRestCapacity / 1024) +
                                            " KB after its layout's last line: a run leaves it as it is, "
                                            "without the minutes used");
            }
            break;
        case kit::DropfileFound::Missing:
            if (named.empty()) {
                kit::add_problem(check, missing);
            } else {
                kit::add_problem(check, "DOOR_DROP_FILE \"" + named + "\" does not open (" + why +
                                            "): a run ends with \"" + missing + "\"");
            }
            break;
        case kit::DropfileFound::Invalid:
            kit::add_problem(check, kit::without_line_end(kit::kDropfileInvalid));
            break;
        case kit::DropfileFound::NoLayout:
            kit::add_problem(check, "DOOR_DROP_FILE \"" + named + "\" names no drop-file layout (" +
                                        kit::kDropFileNames + "): a run ends with \"" + missing + "\"");
            break;
    }

    kit::put(check.line, platform::serial::line_setting());
    if (!platform::serial::check_line_setting(&problem))
        kit::add_problem(check, platform::settings::describe(problem));

    if (!kit::drop_directory().empty()) platform::console::set_socket_directory(kit::drop_directory());
    platform::console::set_socket_name(kit::console_socket_name());
    const bool local_logon = !kit::call_is_remote();
    std::string console;
    if (!platform::console::check_setting(platform::serial::line_is_stdio(), local_logon, &console, &problem))
        kit::add_problem(check, platform::settings::describe(problem));
    kit::put(check.console, console);
    return check;
}
