// Kit shutdown: od_exit. (placeholder until the shutdown work lands)
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/process.h"

void od_exit(int errorlevel, char hangup) { platform::process::exit(errorlevel); }
