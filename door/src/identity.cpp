// The search door's name, version and help-line notice, as the kit shows them.
#include "door/door.h"
#include "kit/od_door.h"
#include "zm_version.h"

namespace door {

namespace {

constexpr char kHelpNotice[] =
    "  ZELKO - MARVA " ZM_VERSION "  File-list search door. Sysop keys: F1 leaves this help.  ";
static_assert(sizeof kHelpNotice - 1 == 79, "the notice fills the help line's 79 columns");

}  // namespace

void set_door_identity() {
    od_control.od_prog_name = "zm";
    od_control.od_prog_version = ZM_VERSION;
    od_control.od_help_text2 = kHelpNotice;
}

}  // namespace door
