// What the conio operations and the console share: the one virtual screen, and the hooks by
// which changes reach the sysop's terminal and keys come back from it.
#pragma once

#include <cstdint>

#include "screen.h"

namespace platform::console_internal {

Screen& screen();  // defined with the conio operations

// The screen changed: it is drawn once the update delay has passed since the first undrawn change.
void changed();

// For tests that read the cells: kept from now on even by a console nobody can see, until reset.
void keep_cells_for_tests();

// bioskey: the key waiting (not taken); the next key, waiting for one while there is a source.
uint16_t peek_key();  // 0 when none
uint16_t next_key();

}  // namespace platform::console_internal
