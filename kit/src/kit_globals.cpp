// Definitions of the door control block and the kit's shared globals.
#include "kit_globals.h"

#include <cstring>

#include "caller_keys.h"
#include "dropfile_layout.h"

_od_control od_control;
char default_path[60];

int8_t inited;
char ipath[60];
int16_t is_sysop;
int16_t is_cosys;
dropfile::SavedLines storestr;
uint8_t exitinfo[476];
uint8_t ext_exitinfo[1017];
uint32_t line_speed;
int8_t console_opened;
fossil_regs regs;

uint8_t cur_attrib = 255;
int8_t yet;

conio::text_info user_text;
int8_t help_line;
int8_t last_status;
uint32_t last_statup;

int8_t kernal_active;
int8_t pass_took_input;
uint32_t last_activity;
int8_t warned;
uint32_t last_minute;
int8_t in_chat;
uint8_t screen_buffer[4000];

uint16_t input_buffer[64];
int b_head;
int b_tail;
int8_t sysop_key;
kit_input::CallerKeys caller_keys;

int8_t chatted;
int8_t sysop_color;

void kit_reset_for_tests() {
    std::memset(&od_control, 0, sizeof od_control);
    std::memset(default_path, 0, sizeof default_path);
    inited = 0;
    std::memset(ipath, 0, sizeof ipath);
    is_sysop = is_cosys = 0;
    storestr = {};
    std::memset(exitinfo, 0, sizeof exitinfo);
    std::memset(ext_exitinfo, 0, sizeof ext_exitinfo);
    line_speed = 0;
    console_opened = 0;
    regs = {};
    cur_attrib = 255;
    yet = 0;
    user_text = {};
    help_line = last_status = 0;
    last_statup = 0;
    kernal_active = 0;
    pass_took_input = 0;
    last_activity = last_minute = 0;
    warned = in_chat = 0;
    std::memset(screen_buffer, 0, sizeof screen_buffer);
    std::memset(input_buffer, 0, sizeof input_buffer);
    b_head = b_tail = 0;
    sysop_key = 0;
    caller_keys.reset();
    chatted = sysop_color = 0;
}
