// zm-attach PATH: the sysop's view of a node's console served on a unix socket.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/attach.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr,
                     "usage: zm-attach PATH\n"
                     "Shows the console of the node serving PATH and types into it; Ctrl-] detaches.\n");
        return argc == 2 ? 0 : 2;
    }
    return platform::attach::run(argv[1], STDIN_FILENO, STDOUT_FILENO);
}
