// The search door's name, version and help-line notice, as the kit shows them.
#include "door/door.h"
#include "kit/od_door.h"

void set_door_identity() {
    od_control.od_prog_name = "zm";
    od_control.od_prog_version = ZM_VERSION;
    od_control.od_help_text2 =
        "  ZELKO - MARVA " ZM_VERSION "  File-list search door. Sysop keys: F1 leaves this help.  ";
}
