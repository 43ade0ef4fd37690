// Turns the bytes of the caller's line into keys: characters stay as they are, and the cursor
// and editing keys of ANSI and VT terminals become one key each, their keyboard code
// (OD_KEY_UP and the rest, see kit/od_door.h).
//
//   ESC [ A to D, ESC O A to D       up, down, right, left
//   ESC [ H, ESC [ F, ESC O H / F    home, end
//   ESC [ n ~                        1 or 7 home, 2 insert, 3 delete, 4 or 8 end,
//                                    5 page up, 6 page down
//   ESC [ 1 ; 5 C and the like       the same keys with modifiers, taken as the plain key
//   any other ESC [ or ESC O form    (function keys, a terminal's answers such as its 26-byte
//                                    device attributes) swallowed whole, whatever its length
//   ESC P, ESC ], ESC X, ESC ^, ESC _ a terminal's control string, up to BEL or ESC \: the same
//
// An ESC is held until what follows shows whether it starts a sequence. The bytes of one
// sequence come together, so when nothing follows within kPauseMs the held bytes stand for
// themselves: a lone ESC is the key ESC. A byte that cannot continue a sequence ends the hold
// the same way and is then taken on its own. A sequence longer than kMaxHeld bytes is a
// terminal's, never typed: if it breaks off or pauses, it is dropped rather than taken as keys.
// The decoder reads no clock: the caller passes the time of every byte and of every settle().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kit::input {

// The keys one byte (or one settle) completes: at most every held byte and the new one.
struct KeyRun {
    static constexpr size_t kCapacity = 17;
    std::array<uint16_t, kCapacity> keys{};
    size_t count = 0;
    void push(uint16_t key) {
        if (count < kCapacity) keys[count++] = key;
    }
};

class CallerKeys {
  public:
    static constexpr uint64_t kPauseMs = 75;

    // One byte from the line, received at now_ms.
    void feed(uint8_t byte, uint64_t now_ms, KeyRun& out);
    // Once kPauseMs passed since the last byte held, the held bytes stand for themselves.
    void settle(uint64_t now_ms, KeyRun& out);
    bool holding() const { return held_size_ > 0; }
    uint64_t deadline() const { return last_ms_ + kPauseMs; }
    void reset() {
        held_size_ = 0;
        overlong_ = false;
    }

  private:
    // Where the held bytes stand: after ESC; in the parameters of ESC [ or ESC O (or after an
    // intermediate byte, when no parameter may follow); after ESC [ [ (the Linux console's F1 to
    // F5, one letter follows); in a control string, or at an ESC inside one.
    enum class State : uint8_t { Escape, Parameters, Intermediates, ConsoleKey, String, StringEscape };
    enum class Step { More, Done, Broken };
    // Takes the byte into the form; the key of a completed sequence, if any, goes to out.
    Step advance(uint8_t byte, KeyRun& out);
    uint16_t key_of_sequence(uint8_t final) const;
    void release(size_t count, KeyRun& out);
    void hold(uint8_t byte);

    // The bytes kept of a sequence: ESC, the introducer, parameters and the final byte of every
    // key there is fit. Longer ones are followed without being kept.
    static constexpr size_t kMaxHeld = 16;
    std::array<uint8_t, kMaxHeld> held_{};
    size_t held_size_ = 0;   // 0: nothing held
    bool overlong_ = false;  // more bytes came than are kept
    State state_ = State::Escape;
    uint64_t last_ms_ = 0;
};

}  // namespace kit::input
