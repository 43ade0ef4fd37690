// The door control block: the one record through which the door and the kit share everything
// about the call and the kit's settings. Members are in record order with their capacities;
// a text of n bytes holds at most n - 1 characters of code page 437.
#pragma once

#include <stdint.h>

#include "kit/od_linkage.h"

OD_BEGIN_DECLS

typedef void (*od_routine)(void);

// Values of od_info_type: which drop file start-up read, and so which one shutdown rewrites.
enum {
    INFO_DORINFO = 0,         // DORINFO<n>.DEF, not rewritten
    INFO_EXITINFO = 1,        // a text file, then EXITINFO.BBS; the record is rewritten
    INFO_RA_EXITINFO = 2,     // the same with the record's extended part
    INFO_CHAIN_TXT = 3,       // chain.txt, rewritten
    INFO_SFDOORS_DAT = 4,     // sfdoors.dat, rewritten
    INFO_CALLINFO_BBS = 5,    // callinfo.bbs, not rewritten
    INFO_DOOR_SYS_FULL = 6,   // door.sys, full layout, rewritten
    INFO_DOOR_SYS_SHORT = 7,  // door.sys, short layout, rewritten
    INFO_DOOR32_SYS = 8,      // door32.sys, read only
    INFO_NONE = -1,           // od_disable has DIS_DROPFILE: no drop file
};

// Bits of od_disable.
enum {
    DIS_DROPFILE = 1,   // no drop file is looked for, read or written
    DIS_CARRIER = 2,    // the kernel does not watch the carrier
    DIS_TIMELIMIT = 4,  // the time limit neither warns nor ends the call
};

typedef struct _od_control {
    // Drop-file location and serial line.
    char info_path[60];
    int8_t port;
    uint16_t baud;

    // The BBS and its statistics.
    char system_name[40];
    char sysop_name[40];
    int32_t system_calls;
    char system_last_caller[36];
    char timelog_start_date[9];
    int16_t timelog_busyperhour[24];
    int16_t timelog_busyperday[7];

    // The caller's account.
    char user_name[36];
    char user_location[26];
    char user_password[16];
    char user_dataphone[13];
    char user_homephone[13];
    char user_lasttime[6];
    char user_lastdate[9];
    int8_t user_attribute;
    uint8_t user_flags[4];
    uint16_t user_credit;
    uint16_t user_pending;
    uint16_t user_messages;
    uint16_t user_lastread;
    uint16_t user_security;
    uint16_t user_numcalls;
    uint16_t user_uploads;
    uint16_t user_downloads;
    uint16_t user_upk;
    uint16_t user_downk;
    uint16_t user_todayk;
    uint16_t user_time_used;
    uint16_t user_screen_length;
    int8_t user_last_pwdchange;
    int8_t user_attrib2;

    // The BBS's next system event.
    int8_t event_status;
    char event_starttime[6];
    int8_t event_errorlevel;
    int8_t event_days;
    int8_t event_force;
    char event_last_run[9];

    // The current call.
    int8_t caller_netmailentered;
    int8_t caller_echomailentered;
    char caller_logintime[6];
    char caller_logindate[9];
    int16_t caller_timelimit;
    int32_t caller_loginsec;
    int32_t caller_credit;
    int16_t caller_userrecord;
    int16_t caller_readthru;
    int16_t caller_numpages;
    int16_t caller_downlimit;
    char caller_timeofcreation[6];
    char caller_logonpassword[16];
    int8_t caller_wantchat;
    int8_t caller_ansi;

    // Extended caller data (the extended part of EXITINFO.BBS).
    int16_t ra_deducted_time;
    char ra_menustack[50][9];
    int8_t ra_menustackpointer;
    char ra_userhandle[36];
    char ra_comment[81];
    char ra_firstcall[9];
    uint8_t ra_combinedrecord[25];
    char ra_birthday[9];
    char ra_subdate[9];
    int8_t ra_screenwidth;
    int8_t ra_error_free;
    int8_t ra_sysop_next;
    int8_t ra_emsi_session;
    char ra_emsi_crtdef[41];
    char ra_emsi_protocols[41];
    char ra_emsi_capabilities[41];
    char ra_emsi_requests[41];
    char ra_emsi_software[41];
    int8_t ra_hold_attr1;
    int8_t ra_hold_attr2;
    int8_t ra_hold_len;

    // Kit settings.
    int8_t od_status_on;
    int8_t od_okaytopage;
    int16_t od_pagestartmin;
    int16_t od_pageendmin;
    od_routine od_before_exit;
    od_routine od_cbefore_chat;
    od_routine od_cafter_chat;
    od_routine od_cbefore_shell;
    od_routine od_cafter_shell;
    int8_t od_extended_info;
    int8_t od_ra_info;
    int16_t od_inactivity;
    int8_t od_clear_on_exit;
    int8_t od_user_keyboard_on;
    int8_t od_chat_color1;
    int8_t od_chat_color2;
    int8_t od_list_title_col;
    int8_t od_list_name_col;
    int8_t od_list_size_col;
    int8_t od_list_comment_col;
    int8_t od_list_offline_col;
    int8_t od_num_keys;
    int16_t od_hot_key[16];
    int16_t od_last_hot;
    const char* od_before_shell;
    const char* od_after_shell;
    const char* od_help_text;
    const char* od_before_chat;
    const char* od_after_chat;
    int8_t od_avatar;
    int8_t od_info_type;
    int8_t od_page_len;
    uint8_t od_disable;
    int8_t od_rbbs_node;

    // The second block of caller members.
    int16_t caller_usernum;
    char caller_callsign[12];
    int8_t caller_sex;

    // The sysop's command keys (BIOS keyboard codes: scan code high, character low).
    uint16_t key_hangup;
    uint16_t key_drop2bbs;
    uint16_t key_dosshell;
    uint16_t key_chat;
    uint16_t key_sysopnext;
    uint16_t key_lockout;
    uint16_t key_help;
    uint16_t key_nohelp;
    uint16_t key_keyboardoff;
    uint16_t key_moretime;
    uint16_t key_lesstime;

    // The door's own identity, set before od_init; start-up leaves these alone. Null gives the
    // kit's default, shown beside each.
    const char* od_prog_name;     // short name: the trace's first record, the console socket
                                  // <name>-console.sock; null: the program's file name
    const char* od_prog_version;  // version text, as "3.01"; null: none
    const char* od_help_text2;    // row 25 of the sysop's help line (at most 79 characters);
                                  // null: the name and version and "F1 leaves this help"

    // The kit's own messages to the caller. A routine set here is called instead of the kit's
    // text (inside the kernel pass; it may use every output operation, and the door's cursor and
    // colour are put back after it for an ANSI or AVATAR caller); null: the kit's text.
    void (*od_time_warning)(int minutes);        // 3, 2 and 1 minutes left
    void (*od_inactivity_warning)(int seconds);  // seconds before the inactivity time-out
    void (*od_time_up)(void);                    // the time is used up; the call ends after it
    void (*od_inactivity_end)(void);             // the inactivity time-out; the call ends after it
    // Where the kit's texts are shown: row 0 at the door's cursor (the default); a row of 1 or
    // more at that row and od_msg_col (0 or 1: the first column), the row cleared first and the
    // door's cursor and colour put back after. od_msg_attrib, when not 0, is the texts' colour.
    int8_t od_msg_row;
    int8_t od_msg_col;
    uint8_t od_msg_attrib;
} _od_control;

extern _od_control od_control;

// Drop-file directory used when info_path is empty; start-up stores the one it used here.
extern char default_path[60];

OD_END_DECLS
