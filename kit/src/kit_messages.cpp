// The kit's own messages to the caller: the time warnings, the time-up text and the inactivity
// warning and time-out, each replaced by the door's routine when it set one, and shown at the
// door's cursor or at the row od_msg_row names.
#include <cstdio>
#include <cstring>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/conio.h"

namespace kit {

namespace {

const char kSleepingText[] = "User sleeping at keyboard, inactivity timeout...\n\r\n\r";
const char kTimeUpText[] = "Sorry, you have used up your time for today...\n\r\n\r";

// The text at the cursor; or, placed, on its row without its line ends, the door's cursor and
// colour put back after (a caller without ANSI or AVATAR cannot be placed: at the cursor).
void show(const char* text) {
    const auto& c = od_control;
    const uint8_t colour = kit.cur_attrib;
    const bool placed = c.od_msg_row > 0 && (c.caller_ansi || c.od_avatar);
    const int x = platform::conio::wherex();
    const int y = platform::conio::wherey();
    if (placed) {
        od_set_cursor(c.od_msg_row, c.od_msg_col > 0 ? c.od_msg_col : 1);
        if (c.od_msg_attrib != 0) od_set_attrib(c.od_msg_attrib);
        od_clr_line();
        size_t length = std::strlen(text);
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
        od_disp(text, static_cast<int>(length), 1);
        od_set_cursor(y, x);
    } else {
        if (c.od_msg_attrib != 0) od_set_attrib(c.od_msg_attrib);
        od_disp_str(text);
    }
    if (c.od_msg_attrib != 0 && colour != 255) od_set_attrib(colour);
}

// Around a door's routine: the door's cursor and colour as they were before it, put back after it
// for a caller whose cursor can be placed, so that a field or menu the caller is in goes on.
class DoorsPlaceKept {
  public:
    DoorsPlaceKept()
        : x_(platform::conio::wherex()), y_(platform::conio::wherey()), colour_(kit.cur_attrib) {}
    ~DoorsPlaceKept() {
        if (!od_control.caller_ansi && !od_control.od_avatar) return;
        od_set_cursor(y_, x_);
        if (colour_ != 255 && kit.cur_attrib != colour_) od_set_attrib(colour_);
    }
    DoorsPlaceKept(const DoorsPlaceKept&) = delete;
    DoorsPlaceKept& operator=(const DoorsPlaceKept&) = delete;

  private:
    int x_;
    int y_;
    uint8_t colour_;
};

}  // namespace

void show_time_warning(int minutes) {
    if (od_control.od_time_warning) {
        DoorsPlaceKept kept;
        od_control.od_time_warning(minutes);
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "Warning, only %d minute(s) remaining today...\n\r\n\r", minutes);
    show(text);
}

void show_time_up() {
    if (od_control.od_time_up) {
        DoorsPlaceKept kept;
        od_control.od_time_up();
        return;
    }
    show(kTimeUpText);
}

void show_inactivity_warning(int seconds) {
    if (od_control.od_inactivity_warning) {
        DoorsPlaceKept kept;
        od_control.od_inactivity_warning(seconds);
        return;
    }
    // The kit's text names the warning's lead as it is.
    static_cast<void>(seconds);
    show("Inactivity timeout in 5 seconds...\n\r\n\r");
}

void show_inactivity_end() {
    if (od_control.od_inactivity_end) {
        DoorsPlaceKept kept;
        od_control.od_inactivity_end();
        return;
    }
    show(kSleepingText);
}

}  // namespace kit
