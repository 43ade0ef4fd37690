// zm-attach PATH: the sysop's view of a node's console served on a unix socket.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/attach.h"
#include "zm_version.h"

namespace {

constexpr const char kUsage[] =
    "usage: zm-attach PATH\n"
    "Shows the console of the zm node serving PATH (its DOOR_CONSOLE=listen:PATH, or\n"
    "zm-console.sock in the drop-file directory) and types into it; Ctrl-] detaches.\n"
    "More in man zm-attach.\n";

}  // namespace

int main(int argc, char** argv) {
    // Options count only as the sole argument: "--help x" makes argc 3, so the usage goes to
    // stderr with status 2, while a lone unknown option such as "-v" is taken as PATH.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("zm-attach (Zelko - Marva) " ZM_VERSION);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The value run returns becomes the exit status, beside 0 for help and version.
    return platform::attach::run(argv[1], STDIN_FILENO, STDOUT_FILENO);
}
