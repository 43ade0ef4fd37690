// The search door's shared state.
#include "door/door_state.h"

DoorSharedState door_state;
