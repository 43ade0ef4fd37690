// DOOR_CONSOLE's value in force and the checks of its forms.
#include "console_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console_server.h"

namespace platform::console::setting {

std::string in_force(bool caller_on_stdio, const std::string& socket_directory,
                     const std::string& socket_name, bool* implicit, std::string* node_socket) {
    const std::string setting = settings::get("DOOR_CONSOLE");
    *implicit = setting.empty();
    std::string value = *implicit ? (caller_on_stdio ? "none" : "tty") : setting;
    // A node with no terminal for the sysop serves its console in the drop-file directory.
    *node_socket = socket_directory.empty() ? "" : socket_directory + "/" + socket_name;
    if (*implicit && caller_on_stdio && !node_socket->empty()) value = "listen:" + *node_socket;
    return value;
}

bool refused_unserved(bool local_logon) {
    return local_logon;
}

std::string check(const std::string& value, bool implicit, bool local_logon) {
    std::string reason;
    if (value == "none") {
        if (local_logon && !implicit) reason = kNoKeyboard;
    } else if (value.rfind("listen:", 0) == 0) {
        // The checks a run makes before it makes its socket, with the run's answer when they fail.
        const std::string path = value.substr(7);
        std::string error;
        if (path.empty()) {
            reason = kNoSocketPath;
        } else if (!ConsoleServer::can_serve(path, &error)) {
            reason = "cannot serve the console: " + error +
                     (refused_unserved(local_logon) ? std::string("; ") + kNoKeyboard
                                                    : "; a run goes on headless");
        }
    } else if (value[0] == '/') {
        struct stat st {};
        if (::stat(value.c_str(), &st) != 0 || ::access(value.c_str(), R_OK | W_OK) != 0) {
            reason = std::string("cannot open: ") + std::strerror(errno);
        } else if (!S_ISCHR(st.st_mode)) {
            reason = "not a terminal";
        }
    } else if (value != "tty") {  // the terminal a run has is not the one this check runs on
        reason = kUnknownForm;
    }
    return reason;
}

bool refuse(settings::Unusable* unusable, const std::string& value, const std::string& reason) {
    if (unusable) *unusable = {"DOOR_CONSOLE", value, reason, settings::kExitBadConsole};
    return false;
}

bool fall_back(settings::Unusable* headless, const std::string& value, const std::string& reason) {
    if (headless) *headless = {"DOOR_CONSOLE", value, reason + "; running headless", 0};
    return true;
}

}  // namespace platform::console::setting
