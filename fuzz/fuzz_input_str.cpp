// The caller's bytes through od_input_str on a remote line: the text stays within its length and
// character range and nothing past its end is written. Typed one key at a time, the text and the
// echo are those of a plain restatement of the editing rules; a caller who never presses ENTER
// ends the call with carrier loss.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "caller_keys.h"
#include "fuzz_check.h"
#include "fuzz_node.h"
#include "kit/od_door.h"
#include "kit_globals.h"

namespace {

constexpr size_t kHeader = 4;  // mode, length, lowest and highest character
constexpr int kMostLength = 80;

struct Expected {
    std::string text, echo;
    bool ended = false;  // ENTER was pressed
};

// The keys the caller's bytes make: typed one at a time, never a pause long enough to part an
// ESC from what follows it, and a pause at the end.
std::vector<int> keys_of(const uint8_t* bytes, size_t size) {
    std::vector<int> keys;
    kit::input::CallerKeys decoder;
    kit::input::KeyRun run;
    const auto take = [&] {
        for (size_t k = 0; k < run.count; ++k) keys.push_back(run.keys[k]);
        run.count = 0;
    };
    for (size_t i = 0; i < size; ++i) {
        decoder.feed(bytes[i], 0, run);
        take();
    }
    decoder.settle(kit::input::CallerKeys::kPauseMs, run);
    take();
    return keys;
}

Expected restate(const uint8_t* bytes, size_t size, int max_len, uint8_t lo, uint8_t hi) {
    Expected e;
    for (const int key : keys_of(bytes, size)) {
        if (e.ended) break;
        if (key == 0 || key > 0xFF) continue;  // a stored zero and a cursor key are no characters
        if (key == '\r') {
            e.ended = true;
            e.echo += "\n\r";
        } else if (key == '\b' && !e.text.empty()) {
            e.echo += "\b \b";
            e.text.pop_back();
        } else if (key == 127) {  // DEL erases as backspace does, and is never stored
            if (!e.text.empty()) {
                e.echo += "\b \b";
                e.text.pop_back();
            }
        } else if (key >= lo && key <= hi && static_cast<int>(e.text.size()) < max_len) {
            e.echo += static_cast<char>(key);
            e.text += static_cast<char>(key);
        }
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    fuzz_node::enter();
    const auto typing = static_cast<fuzz_node::Typing>(data[0] % 3);
    const bool burst = typing == fuzz_node::Typing::Burst;
    const int max_len = data[1] % (kMostLength + 1);
    const uint8_t lo = data[2], hi = data[3];
    const uint8_t* keys = data + kHeader;
    const size_t typed = size - kHeader;

    std::string sent;
    fuzz_node::start_call(keys, typed, typing, &sent);
    od_control.baud = 2400;
    od_control.od_disable = DIS_TIMELIMIT;
    od_control.od_user_keyboard_on = 1;
    kit::kit.inited = 1;  // only the line is needed of start-up
    kit::fossil_init();

    char text[kMostLength + 16];
    std::memset(text, '#', sizeof text);
    const int code = fuzz_node::exit_code_of([&] { od_input_str(text, max_len, lo, hi); });

    // Nothing past the text's end and its NUL is written.
    for (size_t i = static_cast<size_t>(max_len) + 1; i < sizeof text; ++i)
        if (text[i] != '#') fuzz_check::broken("a masked field echoes only the mask character");
    if (code == -1) {
        const size_t length = strnlen(text, sizeof text);
        if (length > static_cast<size_t>(max_len)) fuzz_check::broken("the text is never longer than asked");
        for (size_t i = 0; i < length; ++i) {
            const auto ch = static_cast<uint8_t>(text[i]);
            if (ch < lo || ch > hi) fuzz_check::broken("every character taken is within the range asked");
        }
        if (sent.size() < 2 || sent.compare(sent.size() - 2, 2, "\n\r") != 0)
            fuzz_check::broken("the field ends with a new line");
    } else if (code != 1) {
        fuzz_check::broken("only the hang-up at the end of the script ends the call");
    }
    if (!burst) {
        const Expected e = restate(keys, typed, max_len, lo, hi);
        if (e.ended != (code == -1) || e.echo != sent)
            fuzz_check::broken("the caller sees the echo the field model gives");
        if (e.ended && e.text != text) fuzz_check::broken("the text taken is the one the field model gives");
    }
    platform::serial::use_backend(nullptr);  // the line reads from this input: gone with it
    return 0;
}
