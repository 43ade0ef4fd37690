/*
 * Keeps the caller's line in memory: writes append to a FakeLineState and reads drain it, so a
 * test scripts and inspects the line through the pointer it gets at installation.
 */
#include "fake_line.h"

#include <memory>

namespace testing_support {

long FakeLine::write_some(const uint8_t* bytes, size_t size, int) {
    if (!carrier()) return -1;
    if (state_->stalled) {
        if (state_->on_stall) state_->on_stall();
        return 0;
    }
    state_->sent.append(reinterpret_cast<const char*>(bytes), size);
    ++state_->writes;
    return static_cast<long>(size);
}

long FakeLine::read_some(uint8_t* bytes, size_t size) {
    // Bytes typed before the carrier dropped can still be read; -1 comes only once they are gone.
    if (!carrier() && state_->typed.empty()) return -1;
    size_t n = 0;
    while (n < size && !state_->typed.empty()) {
        bytes[n++] = state_->typed.front();
        state_->typed.pop_front();
    }
    return static_cast<long>(n);
}

void FakeLine::discard_input() {
    state_->typed.clear();
    ++state_->purges;
}

FakeLineState* install_fake_line() {
    static FakeLineState state;
    // The state is static, so this clears what an earlier test left.
    state = FakeLineState{};
    platform::serial::use_backend(std::make_unique<FakeLine>(&state));
    return &state;
}

}  // namespace testing_support
