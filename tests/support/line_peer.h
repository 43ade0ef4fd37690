// Helpers for tests of the serial driver against real peers: the DOOR_LINE setting for one test,
// and reads that wait on a condition (with a safety limit) instead of sleeping.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A test of the real driver: DOOR_LINE as given, the real clock, the driver released afterwards.
class LineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Sets DOOR_LINE and opens the line; the exit hook turns an exit into ProcessExit.
    void open_line(const std::string& setting);
};

// Reads from fd until n bytes came, end of input or an error; returns what came.
std::string read_peer(int fd, size_t n);
// Reads what fd holds now, after waiting at most a short while for the first byte.
std::string read_peer_available(int fd);
// Writes all of text to fd.
void write_peer(int fd, const std::string& text);

// Takes bytes from the driver until n came or the carrier was lost.
std::string receive_bytes(size_t n);
// Runs status() until the carrier is gone; false when it stays.
bool await_carrier_loss();
// True when the peer sees end of input or a hang-up on fd.
bool peer_sees_hangup(int fd);

}  // namespace testing_support
