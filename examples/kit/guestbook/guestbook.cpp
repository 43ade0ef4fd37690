// The guestbook: callers read the book a screen at a time and sign it with their name (the one the
// BBS knows, or another) and a greeting. All nodes share GUESTBK.TXT in the door's directory.
#include <kit/od_door.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kBook = "GUESTBK.TXT";
constexpr int kErrorlevel = 11;

// A line of text in a field of the book's colour; false when the caller pressed Esc.
bool ask(const char* question, int row, char* answer, int max_len, const char* default_text) {
    od_set_cursor(row, 1);
    od_printf_pipe("|07%-10s", question);
    return od_input_field(answer, max_len, 30, default_text, 0, 0x1E) == OD_FIELD_ENTER;
}

void sign() {
    char name[36];
    char greeting[71] = "";
    if (!ask("Name:", 8, name, 35, od_control.user_name) || !ask("Greeting:", 9, greeting, 70, nullptr) ||
        greeting[0] == '\0') {
        od_log_write(OD_LOG_INFO, "did not sign");
        return;
    }
    const std::string line = std::string(name) + " wrote: " + greeting + "\r\n";
    std::FILE* book = std::fopen(kBook, "ab");
    const bool written = book && std::fputs(line.c_str(), book) != EOF;
    if (book && std::fclose(book) != 0) od_log_write(OD_LOG_ERROR, "closing %s failed", kBook);
    if (!written) {
        od_log_write(OD_LOG_ERROR, "cannot sign %s", kBook);
        return;
    }
    od_log_write(OD_LOG_INFO, "signed as %s", name);
}

void read_book() {
    od_clr_scr();
    if (od_show_file(kBook, 1) == OD_FILE_MISSING) od_disp_str("Nobody has signed yet.\n\r");
    od_disp_pipe("\n\r|08Press a key.|07");
    od_get_key(1);
}

}  // namespace

int main() {
    od_control.od_prog_name = "guestbook";
    od_control.od_prog_version = "1.0";
    od_init();
    // The kit's warning in the book's words, on row 22; the door's screen stays as it is.
    od_control.od_time_warning = [](int minutes) {
        od_set_cursor(22, 1);
        od_clr_line();
        od_printf_pipe("|16|13The book closes in %d minute%s.|07", minutes, minutes == 1 ? "" : "s");
    };
    od_log_write(OD_LOG_INFO, "opened the guestbook");

    // A clock in the corner, redrawn every second until the caller takes a choice.
    static const char* const choices[] = {"Read the book", "Sign the book", "Goodbye"};
    od_clr_scr();
    od_disp_pipe("|11The Guestbook|07\n\r");
    od_set_cursor(3, 1);
    od_disp_pipe("|07Press a key for the menu.");
    for (int key = 0; key == 0;) {
        od_set_cursor(1, 60);
        const int left = od_seconds_left();
        od_printf_pipe("|08time left |15%d:%02d|07", left / 60, left % 60);
        key = od_get_key_timeout(1000);
    }

    int choice = 0;
    for (;;) {
        od_clr_scr();
        od_disp_pipe("|11The Guestbook|07  |08Enter takes, Esc leaves|07");
        choice = od_lightbar_menu(choices, 3, "rsg", 3, 5, 0x03, 0x30, choice);
        if (choice == 0) {
            read_book();
        } else if (choice == 1) {
            sign();
        } else {
            break;
        }
    }
    od_log_write(OD_LOG_INFO, "closed the guestbook");
    od_clr_scr();
    od_disp_str("Come back soon.\n\r");
    od_exit(kErrorlevel, 0);
}
