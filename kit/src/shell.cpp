// The sysop's DOS shell: the command interpreter named by COMSPEC on the console's terminal, with
// the local screen saved before and put back after.
#include <string>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/conio.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/settings.h"

namespace kit {

void sysop_shell() {
    auto& c = od_control;
    if (c.od_cbefore_shell) c.od_cbefore_shell();
    if (c.od_before_shell) od_disp_str(c.od_before_shell);

    store_cursor();
    platform::conio::window(1, 1, platform::conio::kColumns, platform::conio::kRows);
    uint8_t screen_buffer[platform::conio::kColumns * platform::conio::kRows * 2];  // the whole local screen
    platform::conio::gettext(1, 1, platform::conio::kColumns, platform::conio::kRows, screen_buffer);

    platform::conio::textattr(7);
    platform::conio::clrscr();

    // Linux has no current drive apart from the directory, so the directory stands for both.
    const std::string directory = platform::dos::current_directory();

    // Running the sysop's own interpreter is the job here; without one, or without a terminal to
    // run it on, nothing runs and the screen comes straight back.
    const std::string command = platform::settings::get("COMSPEC");
    if (!command.empty()) platform::process::run_shell(command);

    platform::conio::puttext(1, 1, platform::conio::kColumns, platform::conio::kRows, screen_buffer);
    restore_cursor();

    od_clear_keybuffer();
    if (c.od_after_shell) od_disp_str(c.od_after_shell);

    if (!directory.empty()) platform::dos::change_directory(directory);
    if (c.od_cafter_shell) c.od_cafter_shell();
}

}  // namespace kit
