// Blocking waits. (placeholder)
#include "platform/wait.h"

#include <unistd.h>

#include "platform/clock.h"

namespace platform {

bool wait_for_input(uint32_t max_ticks) {
    usleep(1000);
    return false;
}
void pause_seconds(unsigned seconds) { sleep(seconds); }
void sleep_until_tick(uint32_t deadline) {
    while (static_cast<int32_t>(clock::ticks() - deadline) <= 0) usleep(5000);
}

}  // namespace platform
