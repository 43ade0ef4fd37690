// od_show_file: a file sent to the caller as it is, without its SAUCE record, a screen at a time
// with a more-prompt; the sysop's screen shows it through its codes.
#include <cctype>
#include <cstdio>
#include <vector>

#include "file_pages.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "local_art.h"
#include "platform/dos.h"
#include "sauce.h"

namespace kit {

namespace {

constexpr size_t kMostBytes = 1u << 20;
constexpr int kEscape = 27;
constexpr int kDefaultPage = 22;

const char kMorePrompt[] = "-- More -- [Enter] next page, [C] non-stop, [N] stop";

enum class More { Next, NonStop, Stop };

More ask_more() {
    od_disp_str(kMorePrompt);
    More answer;
    for (;;) {
        const int key = od_get_key_code(1);
        const int lower = key > 0 && key <= 0xFF ? std::tolower(key) : 0;
        if (key == '\r' || key == ' ' || lower == 'y') {
            answer = More::Next;
        } else if (lower == 'c') {
            answer = More::NonStop;
        } else if (lower == 'n' || key == kEscape) {
            answer = More::Stop;
        } else {
            continue;
        }
        break;
    }
    // The prompt is taken back: blanks over it, the cursor at the line's start.
    od_disp_str("\r");
    od_repeat(' ', sizeof kMorePrompt - 1);
    od_disp_str("\r");
    return answer;
}

}  // namespace

}  // namespace kit

int od_show_file(const char* path, int more) {
    if (!kit::kit.inited) od_init();
    std::vector<uint8_t> data;
    {
        const platform::dos::File file = platform::dos::open(path ? path : "", "rb");
        if (!file) return OD_FILE_MISSING;
        uint8_t block[8192];
        size_t n;
        while (data.size() < kit::kMostBytes && (n = std::fread(block, 1, sizeof block, file.get())) > 0)
            data.insert(data.end(), block, block + std::min(n, kit::kMostBytes - data.size()));
    }
    const size_t size = kit::sauce::content_length(data.data(), data.size());

    int lines = od_control.user_screen_length > 1 ? od_control.user_screen_length - 1 : kit::kDefaultPage;
    bool paged = more != 0;
    kit::local_art::Screen local(od_control.od_avatar != 0);
    int result = OD_FILE_SHOWN;
    for (size_t at = 0; at < size;) {
        const size_t end = paged ? kit::file_pages::page_end(data.data(), size, at, lines) : size;
        od_disp(reinterpret_cast<const char*>(data.data() + at), static_cast<int>(end - at), 0);
        local.feed(data.data() + at, end - at);
        // The file's codes leave the caller's terminal in a colour the kit did not set.
        kit::kit.cur_attrib = 255;
        at = end;
        if (at >= size) break;
        const kit::More answer = kit::ask_more();
        if (answer == kit::More::Stop) {
            result = OD_FILE_STOPPED;
            break;
        }
        if (answer == kit::More::NonStop) paged = false;
    }
    return result;
}
