// The fast scan against the plain one (a key poll and a kernel pass for every line read): the
// same random list, search string, block size and input timings through search_board in both
// modes must give the same bytes to the caller, the same local screen, the same exit and the same
// search state.
//
// Input arrives as a driver's interrupt once brought it: bytes from the caller and keys of the
// sysop land in their buffers at moments tied to the list's block reads (the reading takes the
// time), the clock jumps at such moments too, and while the door waits for a key (a page prompt,
// the end of the list) the caller answers. Both scans read the list in the same blocks, so the
// input is there for both at the same line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_state.h"
#include "fuzz_check.h"
#include "fuzz_node.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "platform/test_reset.h"
#include "platform/text_reader.h"

namespace {

// What happens when the list has been read `read` times.
struct Arrival {
    unsigned long read;
    enum Kind { Caller, Sysop, Clock } kind;
    uint16_t value;  // a caller's byte, a sysop's key code, or ticks the clock jumps
};

class TimedLine : public platform::serial::Backend {
  public:
    TimedLine(const platform::dos::TextReader& list, const std::vector<Arrival>& arrivals,
              const std::string& answers, std::string* sent)
        : list_(list), arrivals_(arrivals), answers_(answers), sent_(sent) {}

    long write_some(const uint8_t* bytes, size_t size, int) override {
        if (hung_up_) return -1;
        sent_->append(reinterpret_cast<const char*>(bytes), size);
        return static_cast<long>(size);
    }

    long read_some(uint8_t* bytes, size_t size) override {
        if (hung_up_) return -1;
        // The clock moved without us: the kit waited for a key.
        const bool waited = platform::clock::ticks() != seen_;
        size_t n = 0;
        while (next_ < arrivals_.size() && arrivals_[next_].read <= list_.reads()) {
            const Arrival& a = arrivals_[next_++];
            if (a.kind == Arrival::Caller && n < size) bytes[n++] = static_cast<uint8_t>(a.value);
            if (a.kind == Arrival::Sysop) platform::console::push_key(a.value);
            if (a.kind == Arrival::Clock) platform::clock::advance(a.value);
        }
        const bool kit_holds = kit::kit.b_head != kit::kit.b_tail || platform::serial::input_buffered();
        if (n == 0 && waited && !kit_holds) {
            if (answer_ < answers_.size()) {
                bytes[n++] = static_cast<uint8_t>(answers_[answer_++]);
            } else {
                hung_up_ = true;  // nothing more to say: the caller hangs up
                return -1;
            }
        }
        seen_ = platform::clock::ticks();
        return static_cast<long>(n);
    }

    bool carrier() override { return !hung_up_; }
    void drop_dtr() override { hung_up_ = true; }

  private:
    const platform::dos::TextReader& list_;
    const std::vector<Arrival>& arrivals_;
    const std::string& answers_;
    std::string* sent_;
    size_t next_ = 0;
    size_t answer_ = 0;
    bool hung_up_ = false;
    uint32_t seen_ = platform::clock::ticks();
};

struct Outcome {
    int code = -1;
    std::string sent;
    std::vector<uint16_t> screen;
    int mat = 0, dline = 0, pk = 0, searched = 0;
    int16_t minutes = 0;
    int8_t status_on = 0, keyboard_on = 0, sysop_next = 0;

    bool operator==(const Outcome&) const = default;
};

Outcome run(door::ScanMode mode, const std::string& key, size_t block, const std::vector<Arrival>& arrivals,
            const std::string& answers) {
    Outcome o;
    platform::dos::TextReader list(block);
    test_core::start_fake_platform();
    // The console is none, whose cells are not kept; kept here, so that the local screens of
    // both scans are compared as a sysop's console would show them.
    platform::keep_console_cells();
    platform::serial::use_backend(std::make_unique<TimedLine>(list, arrivals, answers, &o.sent));
    door::door_state = door::DoorSharedState{};
    std::strcpy(door::var.boardpath[1], "LIST.TXT");
    door::entry = 2;
    door::boards = 1;
    door::dline = 11;
    std::snprintf(door::search_str, sizeof door::search_str, "%s", key.c_str());
    o.code = fuzz_node::exit_code_of([&] {
        od_init();
        door::search_board(list, door::search_key(door::search_str), mode);
    });
    platform::serial::use_backend(nullptr);
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) o.screen.push_back(platform::console::cell(col, row));
    o.mat = door::mat;
    o.dline = door::dline;
    o.pk = door::pk;
    o.searched = door::searched;
    o.minutes = od_control.caller_timelimit;
    o.status_on = od_control.od_status_on;
    o.keyboard_on = od_control.od_user_keyboard_on;
    o.sysop_next = od_control.ra_sysop_next;
    return o;
}

// Sysop keys that change what a pass does without ending the call: sysop next, the help line and
// back, keyboard off, more and less time, and plain keys that become input.
constexpr uint16_t kSysopKeys[] = {0x3100, 0x4300, 0x3B00, 0x2500, 0x4800, 0x5000, 0x1F53, 0x011B, 0x1E61};
constexpr uint8_t kCallerKeys[] = {'S', 's', 27, 'x', ' ', 'Q', 'q', '\r', 0};

size_t take(const uint8_t*& data, size_t& size) {
    if (size == 0) return 0;
    --size;
    return *data++;
}

}  // namespace

// Layout: block size, key length, the key, arrival count and arrivals (three bytes each), answer
// count and answers, then the list. In the list, byte 1 stands for the key in mixed case, so that
// lines match.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_node::enter();
    static bool written = false;
    if (!written) {
        fuzz_node::put("DORINFO1.DEF",
                       "TEST BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n"
                       "SPRINGFIELD, IL\r\n1\r\n10\r\n4\r\n");
        written = true;
    }
    const size_t block = 80 + take(data, size) * 4;
    const size_t key_len = 1 + take(data, size) % 25;
    std::string key;
    for (size_t i = 0; i < key_len && size > 0; ++i) {
        const auto c = static_cast<unsigned char>(32 + take(data, size) % 96);
        key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    std::vector<Arrival> arrivals;
    for (size_t n = take(data, size) % 16; n > 0 && size >= 3; --n) {
        const unsigned long read = take(data, size) % 64;
        const size_t what = take(data, size), value = take(data, size);
        Arrival a{read, static_cast<Arrival::Kind>(what % 3), 0};
        if (a.kind == Arrival::Caller) a.value = kCallerKeys[value % sizeof kCallerKeys];
        if (a.kind == Arrival::Sysop) a.value = kSysopKeys[value % (sizeof kSysopKeys / sizeof *kSysopKeys)];
        if (a.kind == Arrival::Clock) a.value = static_cast<uint16_t>(value * 4);  // under a minute
        arrivals.push_back(a);
    }
    std::stable_sort(arrivals.begin(), arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.read < b.read; });
    std::string answers;
    for (size_t n = take(data, size) % 8; n > 0 && size > 0; --n)
        answers += static_cast<char>(kCallerKeys[take(data, size) % sizeof kCallerKeys]);
    std::string list;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 1) {
            list += static_cast<char>(data[i]);
            continue;
        }
        for (size_t j = 0; j < key.size(); ++j) {
            const char c = key[j];
            list += (c >= 'A' && c <= 'Z' && (i + j) % 2) ? static_cast<char>(c + 32) : c;
        }
    }
    fuzz_node::put("LIST.TXT", reinterpret_cast<const uint8_t*>(list.data()), list.size());

    const Outcome fast = run(door::ScanMode::Fast, key, block, arrivals, answers);
    const Outcome plain = run(door::ScanMode::Plain, key, block, arrivals, answers);
    if (!(fast == plain)) {
        // What differs, for the one who looks at the saved input.
        std::fprintf(stderr, "exit %d / %d, mat %d / %d, dline %d / %d, pk %d / %d, minutes %d / %d\n",
                     fast.code, plain.code, fast.mat, plain.mat, fast.dline, plain.dline, fast.pk, plain.pk,
                     fast.minutes, plain.minutes);
        size_t at = 0;
        while (at < fast.sent.size() && at < plain.sent.size() && fast.sent[at] == plain.sent[at]) ++at;
        std::fprintf(stderr, "caller's bytes agree up to %zu of %zu / %zu\nfast:  %s\nplain: %s\n", at,
                     fast.sent.size(), plain.sent.size(),
                     fast.sent.substr(at > 40 ? at - 40 : 0, 120).c_str(),
                     plain.sent.substr(at > 40 ? at - 40 : 0, 120).c_str());
        fuzz_check::broken("the fast scan shows and does what the plain scan does");
    }
    return 0;
}
