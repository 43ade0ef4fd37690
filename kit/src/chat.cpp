// Sysop page and chat.
//
// od_page lets the caller give a reason and rings the sysop about once a second; chat is the
// sysop's two-way conversation, run from the kernel pass on the chat key, with each side's
// typing echoed to both screens in that side's colour and word wrap at the end of the line.
#include <cstring>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "sequences.h"

namespace kit {

namespace {

constexpr int kReasonLength = 77;
constexpr int kFrameWidth = 77;
constexpr uint8_t kLineDrawing = 0xC4;
constexpr uint32_t kRingTicks = kTicksPerSecond;  // a ring a second

// Characters on a line before the one that wraps it, and the longest word moved to the next line.
constexpr int kLineLength = 75;
constexpr int kWordCapacity = 70;

// Chat's line state: the word being typed and the characters on the current line.
struct ChatLine {
    char word[kWordCapacity + 1] = {};
    int word_length = 0;
    int column = 0;

    void clear_word() {
        word_length = 0;
        word[0] = '\0';
    }
};

void show_frame() {
    // "[", the frame, "]", line end and one blank that puts the cursor under the frame's first cell.
    char frame[1 + kFrameWidth + 5];
    int n = 0;
    frame[n++] = '[';
    const char fill = od_control.caller_ansi ? static_cast<char>(kLineDrawing) : '-';
    for (int i = 0; i < kFrameWidth; ++i) frame[n++] = fill;
    std::memcpy(frame + n, "]\n\r ", 5);
    if (od_control.caller_ansi) od_set_attrib(od_control.od_chat_color2);
    od_disp_str(frame);
}

// The 76th character of a line: a word of 1 to 69 characters is blanked out and moved to the
// start of the next line; a blank or a word of 70 characters simply breaks the line.
void wrap_line(ChatLine& line) {
    if (line.word_length >= 1 && line.word_length < kWordCapacity) {
        char text[2 * kWordCapacity + 2 + kWordCapacity + 1];
        int n = 0;
        for (int i = 0; i < line.word_length; ++i) text[n++] = '\b';
        for (int i = 0; i < line.word_length; ++i) text[n++] = ' ';
        text[n++] = '\n';
        text[n++] = '\r';
        std::memcpy(text + n, line.word, static_cast<size_t>(line.word_length));
        n += line.word_length;
        text[n] = '\0';
        od_disp_str(text);
        line.column = line.word_length;
    } else {
        od_disp_str("\n\r");
        line.column = 0;
    }
    line.clear_word();
}

void chat_key(ChatLine& line, signed char key) {
    if (key == 127) key = '\b';  // most terminals send DEL for Backspace
    if (key >= 32) {             // 32 to 126; 128 to 255 are negative here and ignored
        const char echo[2] = {key, '\0'};
        od_disp_str(echo);
        if (key == ' ') {
            line.clear_word();
        } else if (line.word_length < kWordCapacity) {
            line.word[line.word_length++] = key;
            line.word[line.word_length] = '\0';
        }
        if (line.column < kLineLength) {
            ++line.column;
        } else {
            wrap_line(line);
        }
    } else if (key == '\b') {
        od_disp_str(backstr);
        if (line.word_length > 0) line.word[--line.word_length] = '\0';
        if (line.column > 0) --line.column;
    } else if (key == '\r') {
        od_disp_str("\n\r");
        line.clear_word();
        line.column = 0;
    }
}

}  // namespace

void chat() {
    ChatLine line;
    kit.chatted = 1;
    od_control.caller_wantchat = 0;

    if (od_control.od_cbefore_chat) od_control.od_cbefore_chat();
    od_set_attrib(od_control.od_chat_color1);
    if (od_control.od_before_chat) od_disp_str(od_control.od_before_chat);
    int8_t sysop_color = 1;  // sysop_key as of the latest colour change

    while (kit.in_chat) {
        kit.last_minute = platform::clock::ticks();  // chat time is not charged
        const char key = od_get_key(0);
        if (kit.sysop_key != sysop_color) {
            od_set_attrib(kit.sysop_key ? od_control.od_chat_color1 : od_control.od_chat_color2);
            sysop_color = kit.sysop_key;
        }
        chat_key(line, static_cast<signed char>(key));
        // Nothing typed: give up the processor until either side types or a timer is due.
        if (key == 0 && kit.in_chat) kernel_idle();
    }

    od_set_attrib(od_control.od_chat_color1);
    if (od_control.od_after_chat) od_disp_str(od_control.od_after_chat);
    if (od_control.od_cafter_chat) od_control.od_cafter_chat();
}

}  // namespace kit

void od_page() {
    if (!kit::kit.inited) od_init();
    od_clr_scr();
    od_set_attrib(od_control.od_chat_color1);

    if (!od_control.od_okaytopage) {
        od_disp_str("\n\rI'm afraid the sysop is not available at this time.\n\r");
        od_disp_str("Press any key to continue...\n\r\n\r");
        od_get_key(1);
        return;
    }

    od_disp_str("                          Why would you like to chat?\n\r");
    kit::show_frame();
    char reason[kit::kReasonLength + 1];
    od_input_str(reason, kit::kReasonLength, 32, 127);
    if (reason[0] == '\0') return;

    od_set_attrib(od_control.od_chat_color1);
    od_disp_str("\n\rPaging Sysop for Chat.");
    od_control.caller_wantchat = 1;
    kit::kit.chatted = 0;

    for (int ring = 0; ring < od_control.od_page_len; ++ring) {
        const uint32_t end = platform::clock::ticks() + kit::kRingTicks;
        od_disp_str("\a.");
        if (kit::kit.chatted) return;
        // The ring's pause sleeps and runs no kernel pass; a chat key waits for the next ring.
        platform::sleep_until_tick(end);
    }
    od_disp_str(" No response.\n\r\n\r");
}
