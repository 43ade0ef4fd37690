// The search door's shared state.
#include "door/door_state.h"

namespace door {

DoorSharedState door_state;

}  // namespace door
