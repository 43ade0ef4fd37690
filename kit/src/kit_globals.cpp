// Definitions of the door control block and the kit's state.
#include "kit_globals.h"

#include <cstring>

_od_control od_control;
char default_path[60];

namespace kit {

KitState kit;

void reset_for_tests() {
    od_control = _od_control{};
    std::memset(default_path, 0, sizeof default_path);
    kit = KitState{};
}

}  // namespace kit
