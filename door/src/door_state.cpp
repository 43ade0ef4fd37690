// The search door's shared state.
#include "door/door_state.h"

door_shared_state door_state;
