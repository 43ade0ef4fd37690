// The search door's program entry.
#include "door/command_line.h"
#include "door/door.h"

int main(int argc, char** argv) {
    door::set_door_identity();
    if (const int code = door::answer_command_line(argc, argv); code >= 0) return code;
    door::door_main();
}
