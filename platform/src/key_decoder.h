// Turns the bytes an xterm-like terminal sends into 16-bit BIOS keyboard codes: scan code in
// the high byte, character in the low byte (0 for Alt combinations, function and cursor keys).
//
//   printable ASCII, Enter, Tab, Backspace (0x08 and 0x7F), Ctrl and a letter
//   ESC alone                      Escape, once kEscapeWaitMs passed with no further byte
//   ESC letter / digit, meta byte  Alt and the key
//   ESC [ ... final, ESC O final   cursor keys, Home, End, Ins, Del, PgUp, PgDn, F1 to F12,
//                                  with xterm's Shift, Alt and Ctrl modifiers
//   UTF-8                          the code page 437 character, when there is one
// The decoder reads no clock: the caller passes the time with every byte and to settle().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

class KeyDecoder {
  public:
    static constexpr uint64_t kEscapeWaitMs = 100;

    // One byte that arrived at now_ms; keys it completes are appended to out.
    void feed(uint8_t byte, uint64_t now_ms, std::deque<uint16_t>& out);
    // Once kEscapeWaitMs passed since the last byte, the bytes held as the start of a sequence
    // stand for themselves (a lone Escape, a meta byte).
    void settle(uint64_t now_ms, std::deque<uint16_t>& out);
    // True while bytes are held waiting for the rest of a sequence; deadline() is when settle acts.
    bool holding() const { return held_size_ > 0; }
    uint64_t deadline() const { return last_ms_ + kEscapeWaitMs; }
    void reset() { held_size_ = 0; }

    // The BIOS code of a plain byte (no Escape prefix), 0 for none.
    static uint16_t plain_key(uint8_t byte);
    // The BIOS code of Alt and the key that sends this byte, 0 for none.
    static uint16_t alt_key(uint8_t byte);

  private:
    void drain(bool final, std::deque<uint16_t>& out);
    // Decodes the start of the held bytes: the number of bytes used (0: need more).
    size_t decode(bool final, std::deque<uint16_t>& out) const;

    static constexpr size_t kMaxHeld = 24;
    std::array<uint8_t, kMaxHeld> held_{};
    size_t held_size_ = 0;
    uint64_t last_ms_ = 0;
};

}  // namespace platform
