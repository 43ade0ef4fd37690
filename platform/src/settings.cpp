// Settings from the environment.
#include "platform/settings.h"

#include <cstdlib>

namespace platform::settings {

// An unset variable and one set to nothing both come back as an empty string, so callers cannot
// distinguish them.
std::string get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string describe(const Unusable& unusable) {
    return unusable.name + " \"" + unusable.value + "\": " + unusable.reason;
}

}  // namespace platform::settings
