// The messages between a node serving its console on a unix socket and zm-attach. Each message
// is a type byte and a body of the size that type fixes.
//
//   both ways        'H' hello: one byte, the protocol version of the sender
//   node -> viewer   'S' screen: 4000 bytes of cells (character, attribute), cursor column, row
//                    'B' bell: no body
//                    'R' role: one byte, 1 when this viewer has the keyboard, 0 when it watches
//   viewer -> node   'K' key: the 16-bit BIOS code, low byte first
//
// Each side sends its hello first, as soon as it is connected, and reads the other's before
// anything else: a peer whose first message is no hello of this version is not understood, and
// the connection ends with one line that says so. The node sends nothing more to a viewer until
// that viewer's hello has come. The hello itself is the same in every version; raise kVersion
// whenever any other message changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen.h"

namespace platform::attach_protocol {

inline constexpr uint8_t kHello = 'H';
inline constexpr uint8_t kScreen = 'S';
inline constexpr uint8_t kBell = 'B';
inline constexpr uint8_t kRole = 'R';
inline constexpr uint8_t kKey = 'K';

inline constexpr uint8_t kVersion = 1;

inline constexpr size_t kScreenBody = 2 * kScreenCells + 2;

// The body size of a message type; -1 for a type that does not exist.
inline constexpr long body_size(uint8_t type) {
    switch (type) {
        case kScreen:
            return static_cast<long>(kScreenBody);
        case kBell:
            return 0;
        case kHello:
        case kRole:
            return 1;
        case kKey:
            return 2;
        default:
            return -1;
    }
}

// The default socket a node serves in its drop-file directory.
inline constexpr const char* kDefaultSocketName = "zm-console.sock";

}  // namespace platform::attach_protocol
