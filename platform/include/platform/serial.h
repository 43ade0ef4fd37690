// The caller's line: one function per serial-driver function, each for a port.
//
// The kit calls these only in a remote log-on. How the port is reached is a setting
// (DOOR_LINE, see line_config.h): standard input and output, an inherited descriptor,
// a TCP or unix socket, or a serial device driven with termios.
//
// Sending is buffered as a driver's transmit buffer is: bytes are written out when a status call
// looks at the line (about every half millisecond while the kit keeps calling), on receives, purges,
// releasing the port, when the buffer is full, and before the program waits or sleeps (wait.h)
// or reads a file that may keep it waiting. So a burst of output calls reaches the line in few
// writes. Those writes never wait: what the line does not take stays queued. Only a send that
// finds the transmit buffer full waits, until the peer reads again or hangs up; meanwhile the
// wait hook runs about once a tick, so the kit keeps watching the call and may end it (without a
// hook, a hang-up signal ends the wait). Hanging up and releasing give what is still queued at
// most 2 seconds to go out, then throw it away. Status and receive look at the line at most about every half
// a millisecond and otherwise answer from the driver's buffers, so a kernel pass costs no system call most of
// the time. A backend without a descriptor (the tests' fake line) is written through and looked
// at on every status call.
//
// Carrier: a device with modem lines reports DCD (unless the clocal option); a socket, pipe or
// pseudo-terminal keeps carrier until end of input, a hang-up, an error or a failed send.
// Dropping DTR hangs up: DTR lowered on a device (a pseudo-terminal is closed), shutdown() of a
// socket, standard output closed for stdio. SIGPIPE is ignored once the line is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/settings.h"

namespace platform::serial {

// Answer of init() when the line can be used.
inline constexpr uint16_t kSignature = 0x1954;
// Bits of status(): carrier in the low (modem status) byte, data waiting in the high (line status) byte.
inline constexpr uint16_t kCarrierDetect = 0x0080;
inline constexpr uint16_t kDataReady = 0x0100;

// Opens the line named by line_setting() (line_config.h) unless a backend is installed. False
// when the setting cannot be used or its line cannot be opened, with why in *unusable (when not
// null, exit code settings::kExitBadLine). Start-up calls it before init().
bool open(settings::Unusable* unusable);
// Returns kSignature when the line is open (opening it first if need be), else 0: no driver.
uint16_t init(int port);
void set_speed(int port, uint8_t code);  // line parameters: speed code in bits 7 to 5, 8N1
void send(int port,
          uint8_t byte);  // queue one byte; waits while the buffer is full and the peer is not reading
void send_block(int port, const uint8_t* bytes, size_t size);  // the same for a run of bytes
uint16_t status(int port);        // carrier and data-waiting bits; flushes output when it looks
uint8_t receive(int port);        // next received byte; call only after status() showed one waiting
void purge_input(int port);       // discard everything received and not yet read
void set_dtr(int port, bool up);  // dropping DTR hangs up
void release(int port);           // flush and close the line

// Descriptor that becomes readable when input arrives on the line, or -1 (for the wait primitive).
int input_descriptor();
// True when bytes are already buffered in the driver and can be read without waiting.
bool input_buffered();
// Writes out what the line takes of the transmit buffer now, without waiting (before the program
// waits or sleeps).
void flush_output();
// The next status() looks at the line at once (the wait primitive saw input arrive).
void look_now();
// Looks at the line at once: one read that does not wait. True when the kit has something to act
// on then: input buffered, or the line has hung up.
bool look_for_input();
// True when a wait on input_descriptor() is woken by every change status() could report: the
// line's input, end of input and hang-up make it readable (a socket, a pipe, a pseudo-terminal,
// a device with clocal or without modem lines), and no output waits for the peer. Not so for a
// line without a descriptor, or a device whose carrier is its modem's DCD line: its loss is seen
// only by looking. True with no line open.
bool wait_sees_changes();

// Runs while a send waits for a peer that takes no bytes: returns false when the send is not to
// wait now (its bytes then stay queued beyond the buffer's size). It may end the program. The
// kit installs it once the line is opened; release() removes it.
using SendWaitHook = bool (*)();
void set_send_wait_hook(SendWaitHook hook);

// Ticks since the line last took a byte while bytes wait to go out; 0 while it takes them.
uint32_t output_stalled_ticks();

// A count that moves with everything status() answers from other than the clock: every look at
// the line, a send that found it hung up, look_now(), a new backend. Two equal counts taken at
// the same reading of the coarse clock mean that status() answers alike and does not look at the
// line meanwhile. 0 for a backend without a descriptor (the tests' fake lines), which is looked
// at on every status call.
uint64_t status_generation();

// Counters for tests: write calls that moved bytes, and looks at the line for input.
struct LineStats {
    unsigned long writes = 0;
    unsigned long looks = 0;
};
LineStats stats();

// A line backend: how bytes reach the caller. Real backends live in platform/src; tests install fakes.
class Backend {
  public:
    virtual ~Backend() = default;
    // Writes up to size bytes, waiting at most timeout_ms; returns bytes written or -1 on a hang-up.
    virtual long write_some(const uint8_t* bytes, size_t size, int timeout_ms) = 0;
    // Reads what is available now without waiting; 0 when nothing, -1 on end of input or hang-up.
    virtual long read_some(uint8_t* bytes, size_t size) = 0;
    // Modem carrier; a socket or pipe keeps it until end of input, a hang-up or a failed send.
    virtual bool carrier() = 0;
    virtual void set_speed(unsigned baud) {}
    virtual void drop_dtr() = 0;
    virtual void discard_input() {}
    virtual int descriptor() const { return -1; }
    // True when losing carrier makes descriptor() readable (end of input, a hang-up), so that a
    // wait on it sees the loss.
    virtual bool carrier_loss_wakes() const { return false; }
};

// Uses the given backend for every port from now on (tests, and the kit when a drop file names a descriptor).
void use_backend(std::unique_ptr<Backend> backend);

}  // namespace platform::serial
