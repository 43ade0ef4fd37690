// The serial-driver functions: a transmit buffer and a receive buffer in front of the line
// backend, with the telnet and utf8 options translating between the kit's bytes and the wire.
#include "platform/serial.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include "line_telnet.h"
#include "line_utf8.h"
#include "platform/clock.h"
#include "platform/line_config.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/trace.h"

namespace platform::serial {
namespace {

// Looks are throttled on every status call, twice per kernel pass: by the coarse clock's reading
// that the pass took as it started (no clock read of its own). That clock may step only every
// few milliseconds, so every kPreciseEvery-th call also reads the precise clock: a busy caller of
// status still looks about every half millisecond (a key such as S reaches a scan within about that).
using Clock = platform::clock::CoarseClock;
using PreciseClock = std::chrono::steady_clock;
constexpr unsigned kPreciseEvery = 32;

constexpr size_t kTxCapacity = 8192;   // wire bytes held before they must be written
constexpr size_t kRxCapacity = 4096;   // received bytes held for the kit
constexpr size_t kEncodeChunk = 1024;  // kit bytes translated at a time (bounds the growth of tx)
constexpr auto kLookInterval = std::chrono::microseconds(500);
constexpr int kWaitSliceMs =
    55;  // a blocked send runs the wait hook (or looks for a hang-up signal) this often
constexpr auto kLastBytesTime = std::chrono::seconds(2);  // at hang-up or release, for what is still queued

// Speeds of the speed codes, by bits 7 to 5.
constexpr unsigned kBaudOfCode[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

struct Driver {
    std::unique_ptr<Backend> line;
    bool buffered = false;  // a descriptor line: transmit buffer and throttled looks
    std::unique_ptr<TelnetCodec> telnet;
    std::unique_ptr<Utf8Encoder> utf8_out;
    std::unique_ptr<Utf8Decoder> utf8_in;
    std::string tx;  // wire bytes not yet written
    std::string rx;  // received bytes for the kit, from rx_head on
    size_t rx_head = 0;
    std::string scratch;  // translation steps
    std::string scratch2;
    bool carrier = false;
    bool stalled = false;        // the line took no byte of tx at the last try
    uint32_t stalled_since = 0;  // tick count of the first try that found no room
    SendWaitHook wait_hook = nullptr;
    bool look_due = true;
    Clock::time_point last_look{};
    PreciseClock::time_point last_precise_look{};
    unsigned calls_since_look = 0;
    uint64_t generation = 1;  // see status_generation()
    LineStats stats;
};

Driver driver;

size_t rx_size() {
    return driver.rx.size() - driver.rx_head;
}

void clear_rx() {
    driver.rx.clear();
    driver.rx_head = 0;
}

// Takes the first n bytes of tx as written.
void written(size_t n) {
    Driver& d = driver;
    if (n == 0) return;
    ++d.stats.writes;
    d.stalled = false;
    if (n >= d.tx.size())
        d.tx.clear();
    else
        d.tx.erase(0, n);
}

void note_stall() {
    Driver& d = driver;
    if (d.stalled) return;
    d.stalled = true;
    d.stalled_since = clock::ticks();
}

void hung_up() {
    Driver& d = driver;
    ++d.generation;
    if (trace::on() && d.carrier) trace::note("line", "carrier lost: a send failed");
    d.carrier = false;
    d.stalled = false;
    d.tx.clear();
}

// Writes what the line takes now, without waiting.
void flush() {
    Driver& d = driver;
    if (trace::on() && !d.tx.empty()) trace::flush();
    while (d.line && !d.tx.empty()) {
        const long n = d.line->write_some(reinterpret_cast<const uint8_t*>(d.tx.data()), d.tx.size(), 0);
        if (n < 0) {
            hung_up();
            return;
        }
        if (n == 0) {
            note_stall();
            return;
        }
        written(static_cast<size_t>(n));
    }
}

// Waits while tx holds more than `limit` bytes and the peer takes none. Between tries the wait
// hook runs (the kit watches the call meanwhile, and may end it); when it says not to wait, the
// bytes stay queued beyond the buffer's size. Without a hook only a hang-up signal ends the wait,
// throwing the rest away.
void send_wait(size_t limit) {
    Driver& d = driver;
    while (d.line && d.tx.size() > limit) {
        const long n =
            d.line->write_some(reinterpret_cast<const uint8_t*>(d.tx.data()), d.tx.size(), kWaitSliceMs);
        if (n < 0) {
            hung_up();
            return;
        }
        if (n > 0) {
            written(static_cast<size_t>(n));
            continue;
        }
        note_stall();
        if (clock::is_fake()) clock::advance(1);  // a line without a descriptor cannot be waited on
        if (d.wait_hook) {
            if (!d.wait_hook()) return;
        } else if (process::hangup_requested()) {
            d.tx.clear();
            return;
        }
    }
}

// What is still queued gets a short chance to go out as the line is hung up or released; then it
// is thrown away. A line whose caller is gone (carrier lost, a hang-up signal) gets none.
void send_last_bytes() {
    Driver& d = driver;
    flush();
    const auto deadline = PreciseClock::now() + kLastBytesTime;
    while (d.buffered && !d.tx.empty() && d.carrier && !process::hangup_requested()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PreciseClock::now()).count();
        if (left <= 0) break;
        const long n = d.line->write_some(reinterpret_cast<const uint8_t*>(d.tx.data()), d.tx.size(),
                                          static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
        if (n < 0) break;
        if (n > 0) written(static_cast<size_t>(n));
    }
    d.tx.clear();
    d.stalled = false;
}

// Takes what the line holds now into the receive buffer, through the options' translations.
void look() {
    Driver& d = driver;
    if (!d.line) return;
    flush();
    ++d.stats.looks;
    ++d.generation;
    if (d.rx_head > 0 && d.rx_head == d.rx.size()) clear_rx();
    uint8_t buf[kRxCapacity];  // whole records of a packet socket fit
    while (rx_size() < kRxCapacity) {
        const size_t want = std::min(sizeof buf, kRxCapacity - rx_size());
        const long n = d.line->read_some(buf, want);
        if (n <= 0) break;
        const uint8_t* bytes = buf;
        size_t size = static_cast<size_t>(n);
        if (d.telnet) {
            d.scratch.clear();
            d.telnet->decode(bytes, size, d.scratch, d.tx);  // answers to negotiation go out below
            bytes = reinterpret_cast<const uint8_t*>(d.scratch.data());
            size = d.scratch.size();
        }
        if (d.utf8_in) {
            d.scratch2.clear();
            d.utf8_in->decode(bytes, size, d.scratch2);
            bytes = reinterpret_cast<const uint8_t*>(d.scratch2.data());
            size = d.scratch2.size();
        }
        if (trace::on()) trace::caller_in(bytes, size);
        d.rx.append(reinterpret_cast<const char*>(bytes), size);
        if (static_cast<size_t>(n) < want) break;
    }
    if (!d.tx.empty()) flush();
    const bool had_carrier = d.carrier;
    d.carrier = d.line && d.line->carrier();
    if (trace::on() && had_carrier != d.carrier)
        trace::note("line", d.carrier ? "carrier up" : "carrier lost");
    d.look_due = false;
    d.last_look = Clock::now();
    d.last_precise_look = PreciseClock::now();
    d.calls_since_look = 0;
}

void look_if_due() {
    Driver& d = driver;
    if (!d.buffered || d.look_due || Clock::recent() - d.last_look >= kLookInterval ||
        (++d.calls_since_look % kPreciseEvery == 0 &&
         PreciseClock::now() - d.last_precise_look >= kLookInterval))
        look();
}

void queue(const uint8_t* bytes, size_t size) {
    Driver& d = driver;
    if (!d.line || (d.buffered && !d.carrier)) return;  // nothing reaches a line that has hung up
    if (trace::on()) trace::caller_out(bytes, size);
    while (size > 0) {
        const size_t n = std::min(size, kEncodeChunk);
        const uint8_t* p = bytes;
        size_t len = n;
        if (d.utf8_out) {
            d.scratch.clear();
            d.utf8_out->encode(p, len, d.scratch);
            p = reinterpret_cast<const uint8_t*>(d.scratch.data());
            len = d.scratch.size();
        }
        if (d.telnet) {
            d.telnet->encode(p, len, d.tx);
        } else {
            d.tx.append(reinterpret_cast<const char*>(p), len);
        }
        if (!d.buffered)
            send_wait(0);
        else if (d.tx.size() >= kTxCapacity)
            send_wait(kTxCapacity - 1);
        bytes += n;
        size -= n;
    }
}

void flush_at_exit() {
    send_last_bytes();
}

void install(std::unique_ptr<Backend> backend, bool telnet, bool utf8) {
    Driver& d = driver;
    d.tx.clear();
    clear_rx();
    d.telnet.reset();
    d.utf8_out.reset();
    d.utf8_in.reset();
    d.line = std::move(backend);
    d.buffered = d.line && d.line->descriptor() >= 0;
    d.carrier = d.line && d.line->carrier();
    d.stalled = false;
    d.look_due = true;
    ++d.generation;
    d.stats = LineStats{};
    if (telnet) d.telnet = std::make_unique<TelnetCodec>();
    if (utf8) {
        d.utf8_out = std::make_unique<Utf8Encoder>();
        d.utf8_in = std::make_unique<Utf8Decoder>();
    }
    if (d.telnet) d.telnet->start(d.tx);
}

}  // namespace

void use_backend(std::unique_ptr<Backend> backend) {
    install(std::move(backend), false, false);
}

bool open(settings::Unusable* unusable) {
    std::signal(SIGPIPE, SIG_IGN);
    static bool flush_registered = false;
    if (!flush_registered) {
        process::at_exit(flush_at_exit);
        flush_registered = true;
    }
    if (driver.line) return true;
    std::string reason;
    const auto setting = parse_line_setting(line_setting(), &reason);
    std::unique_ptr<Backend> backend = setting ? open_line(*setting, &reason) : nullptr;
    if (!backend) {
        if (unusable) *unusable = {"DOOR_LINE", line_setting(), reason, settings::kExitBadLine};
        return false;
    }
    install(std::move(backend), setting->telnet, setting->utf8);
    if (trace::on()) trace::note("line", "opened DOOR_LINE \"%s\"", line_setting().c_str());
    return true;
}

uint16_t init(int port) {
    return open(nullptr) ? kSignature : 0;
}

void set_speed(int port, uint8_t code) {
    if (!driver.line) return;
    flush();
    if (trace::on()) trace::note("line", "speed %u", kBaudOfCode[code >> 5]);
    driver.line->set_speed(kBaudOfCode[code >> 5]);
}

void send(int port, uint8_t byte) {
    queue(&byte, 1);
}

void send_block(int port, const uint8_t* bytes, size_t size) {
    queue(bytes, size);
}

uint16_t status(int port) {
    if (!driver.line) return 0;
    look_if_due();  // a look writes out what was sent first
    return static_cast<uint16_t>((driver.carrier ? kCarrierDetect : 0) | (rx_size() > 0 ? kDataReady : 0));
}

uint8_t receive(int port) {
    Driver& d = driver;
    if (!d.line) return 0;
    if (!d.tx.empty()) flush();
    if (rx_size() == 0) look();
    // The driver's receive waits for a byte; it ends early when the line hangs up.
    while (rx_size() == 0 && d.carrier && d.line->descriptor() >= 0) {
        pollfd p{d.line->descriptor(), POLLIN, 0};
        if (::poll(&p, 1, kWaitSliceMs) < 0 && process::hangup_requested()) break;
        look();
    }
    if (rx_size() == 0) return 0;
    return static_cast<uint8_t>(d.rx[d.rx_head++]);
}

void purge_input(int port) {
    if (!driver.line) return;
    look();  // what has arrived passes the translations (telnet answers), then is thrown away
    driver.line->discard_input();
    clear_rx();
}

void set_dtr(int port, bool up) {
    if (up || !driver.line) return;
    send_last_bytes();
    if (trace::on()) trace::note("line", "DTR dropped: hanging up");
    driver.line->drop_dtr();
    driver.carrier = false;
    ++driver.generation;
}

void release(int port) {
    send_last_bytes();
    if (trace::on() && driver.line) trace::note("line", "released");
    install(nullptr, false, false);
    driver.wait_hook = nullptr;
}

int input_descriptor() {
    return driver.line ? driver.line->descriptor() : -1;
}

bool input_buffered() {
    return rx_size() > 0;
}

void flush_output() {
    flush();
}

void look_now() {
    driver.look_due = true;
    ++driver.generation;
}

bool look_for_input() {
    look();
    return rx_size() > 0 || !driver.carrier;
}

bool wait_sees_changes() {
    const Driver& d = driver;
    if (!d.line) return true;
    return d.buffered && d.tx.empty() && d.line->descriptor() >= 0 && d.line->carrier_loss_wakes();
}

void set_send_wait_hook(SendWaitHook hook) {
    driver.wait_hook = hook;
}

uint32_t output_stalled_ticks() {
    const Driver& d = driver;
    if (!d.stalled || d.tx.empty()) return 0;
    const uint32_t ticks = clock::ticks() - d.stalled_since;
    return ticks > 0 ? ticks : 1;
}

uint64_t status_generation() {
    return driver.buffered ? driver.generation : 0;
}

LineStats stats() {
    return driver.stats;
}

}  // namespace platform::serial
