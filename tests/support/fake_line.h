// A scripted caller's line for the kit's unit tests: what the kit sent, what the caller types,
// and the carrier and DTR bits.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/serial.h"

namespace testing_support {

struct FakeLineState {
    std::string sent;           // every byte the kit wrote, in order
    std::deque<uint8_t> typed;  // bytes the caller has typed and the kit has not read
    bool carrier = true;
    bool dtr = true;
    unsigned speed = 0;  // last speed set
    int writes = 0;      // write calls that reached the line
    int purges = 0;
    bool stalled = false;            // the caller reads nothing: writes take no byte
    std::function<void()> on_stall;  // runs at each write that took nothing
};

class FakeLine : public platform::serial::Backend {
  public:
    explicit FakeLine(FakeLineState* state) : state_(state) {}
    long write_some(const uint8_t* bytes, size_t size, int timeout_ms) override;
    long read_some(uint8_t* bytes, size_t size) override;
    bool carrier() override { return state_->carrier && state_->dtr; }
    void set_speed(unsigned baud) override { state_->speed = baud; }
    void drop_dtr() override { state_->dtr = false; }
    void discard_input() override;

  private:
    FakeLineState* state_;
};

// Installs a fake line whose state the test owns; returns it.
FakeLineState* install_fake_line();

}  // namespace testing_support
