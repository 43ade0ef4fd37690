// Kit start-up: od_init fills the control block from the drop file, gives the settings their start
// values, prepares the local screen and opens the caller's line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/conio.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos.h"
#include "platform/line_config.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/trace.h"

namespace kit {

namespace {

auto& c = od_control;

// The one place where a setting that cannot be used ends the program: one line on the local screen
// and standard error, and the setting's exit code, before anything reaches the caller.
[[noreturn]] void refuse_setting(const platform::settings::Unusable& unusable) {
    const std::string line = platform::settings::describe(unusable);
    if (platform::trace::on()) platform::trace::note("end", "start-up refused a setting: %s", line.c_str());
    platform::console::local_line((std::string(program_invocation_short_name) + ": " + line + "\n").c_str());
    platform::process::exit(unusable.exit_code);
}

// A setting the door works around: one line on standard error, and the door goes on.
void warn_setting(const platform::settings::Unusable& unusable) {
    platform::diagnostics::print("%s: %s\n", program_invocation_short_name,
                                 platform::settings::describe(unusable).c_str());
}

void open_trace() {
    const std::string path = platform::settings::get("DOOR_TRACE");
    std::string reason;
    if (path.empty() || platform::trace::open(path, &reason, door_name().c_str())) return;
    // Not worth ending the call for: said once, and the door goes on.
    warn_setting({"DOOR_TRACE", path, reason + "; the door runs without a trace", 0});
}

// Line parameters for the driver's set-speed call: the speed in bits 7 to 5, 8N1.
bool speed_code(uint16_t baud, uint8_t* code) {
    static constexpr struct {
        uint16_t baud;
        uint8_t code;
    } kCodes[] = {{300, 0x43},  {600, 0x63},  {1200, 0x83},  {2400, 0xA3},
                  {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03}, {38400, 0x23}};
    for (const auto& entry : kCodes) {
        if (entry.baud == baud) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

}  // namespace

void start_values_before_dropfile() {
    c.od_list_title_col = 15;
    c.od_list_name_col = 14;
    c.od_list_size_col = 13;
    c.od_list_comment_col = 3;
    c.od_list_offline_col = 12;
    c.caller_wantchat = 0;
    c.caller_ansi = 0;
    c.od_user_keyboard_on = 1;
    c.ra_sysop_next = 0;
    c.od_avatar = 0;
    c.user_attribute = 6;
    c.od_page_len = 15;
    c.user_screen_length = 23;
    c.key_hangup = 0x2300;
    c.key_drop2bbs = 0x2000;
    c.key_dosshell = 0x2400;
    c.key_chat = 0x2E00;
    c.key_sysopnext = 0x3100;
    c.key_lockout = 0x2600;
    c.key_help = 0x4300;
    c.key_nohelp = 0x3B00;
    c.key_keyboardoff = 0x2500;
    c.key_moretime = 0x4800;
    c.key_lesstime = 0x5000;
}

void start_values_after_dropfile() {
    c.od_status_on = 1;
    c.od_okaytopage = 1;
    c.od_pagestartmin = 480;
    c.od_pageendmin = 1320;
    c.od_cbefore_chat = nullptr;
    c.od_cafter_chat = nullptr;
    c.od_cbefore_shell = nullptr;
    c.od_cafter_shell = nullptr;
    c.od_inactivity = 200;
    c.od_clear_on_exit = 1;
    c.od_chat_color1 = 12;
    c.od_chat_color2 = 15;
    c.od_num_keys = 0;
    c.od_last_hot = 0;
    c.od_before_shell = "\n\rPlease wait a moment...\n\r";
    c.od_after_shell = "\n\r...Thanks for waiting\n\r\n\r";
    c.od_help_text = "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";
    c.od_before_chat = "\n\rSysop breaking in for chat...\n\r\n\r";
    c.od_after_chat = "\n\rChat mode ended...\n\r\n\r";
}

void open_console(bool local_logon) {
    if (kit.console_opened) return;
    kit.console_opened = 1;
    // A node without a terminal for the sysop serves its console in the drop-file directory.
    if (!drop_directory().empty()) platform::console::set_socket_directory(drop_directory());
    platform::console::set_socket_name(console_socket_name());
    platform::settings::Unusable unusable, headless;
    if (!platform::console::open(platform::serial::line_is_stdio(), local_logon, &unusable, &headless))
        refuse_setting(unusable);
    if (!headless.name.empty()) warn_setting(headless);
}

void critical_error(const char* message) {
    open_console();
    // The message ends in a line feed and one more follows, as on the DOS screen.
    std::string text = message;
    text += '\n';
    if (platform::trace::on())
        platform::trace::note("end", "start-up failed: %.*s", static_cast<int>(std::strcspn(message, "\n")),
                              message);
    platform::console::local_line(text.c_str());
    platform::process::exit(errorlevel::kStartUpFailed);
}

}  // namespace kit

void od_init() {
    if (kit::kit.inited) return;
    kit::kit.inited = 1;
    kit::open_trace();
    platform::process::install_signal_handlers();
    platform::settings::Unusable unusable;
    if (!platform::dos::check_drive_settings(&unusable)) kit::refuse_setting(unusable);

    kit::start_values_before_dropfile();
    if (od_control.od_disable & DIS_DROPFILE) {
        od_control.od_info_type = INFO_NONE;
    } else {
        kit::read_dropfile();
    }
    // From here on, standard error that is the caller's line gets no local-only line.
    platform::diagnostics::set_caller_on_line(kit::call_is_remote());
    // The console's default depends on where the caller is, which DOOR32.SYS may tell, and on
    // whether there is a caller at all.
    kit::open_console(!kit::call_is_remote());
    // Checked once the drop file is read (DOOR32.SYS may name the line), before anything is drawn.
    if (!platform::serial::check_line_setting(&unusable)) kit::refuse_setting(unusable);
    kit::start_values_after_dropfile();

    kit::kit.last_activity = kit::kit.last_minute = kit::kit.last_statup = platform::clock::ticks();

    platform::conio::textattr(7);
    platform::conio::clrscr();
    platform::conio::window(1, 1, 80, 23);
    platform::conio::gotoxy(1, 1);
    kit::status_create();

    if (kit::call_is_remote()) {
        if (!platform::serial::open(&unusable)) kit::refuse_setting(unusable);
        if (kit::fossil_init() != platform::serial::kSignature)
            kit::critical_error("Critical Error [Brevannic]: Fossil driver not installed.\n");
        uint8_t code;
        if (kit::speed_code(od_control.baud, &code)) kit::fossil_set_speed(code);
    }
    od_set_attrib(7);
}
