// The kit's serial-driver calls for port od_control.port. Each fills the register block as the
// FOSSIL interface defines it (function in ah, port in dx, argument in al or bx, answer in ax)
// and hands the call to the platform's driver.
#include "kit_globals.h"
#include "platform/serial.h"

namespace kit {

namespace {

int select(uint8_t function) {
    kit.regs.ah = function;
    kit.regs.dx = static_cast<uint16_t>(od_control.port);
    return od_control.port;
}

}  // namespace

uint16_t fossil_init() {
    const int port = select(0x04);
    kit.regs.bx = 0;
    kit.regs.ax = platform::serial::init(port);
    // While a send waits for a caller who does not read, the kernel keeps watching the call.
    platform::serial::set_send_wait_hook(kernel_send_wait);
    return kit.regs.ax;
}

void fossil_set_speed(uint8_t code) {
    const int port = select(0x00);
    kit.regs.al = code;
    platform::serial::set_speed(port, kit.regs.al);
}

// The driver buffers what it is given, so a run of bytes goes over in one call; every byte still
// reaches the driver, in order.
void fossil_send(const uint8_t* bytes, int size) {
    if (size <= 0) return;
    const int port = select(0x01);
    kit.regs.al = bytes[size - 1];
    platform::serial::send_block(port, bytes, static_cast<size_t>(size));
}

uint16_t fossil_status() {
    const int port = select(0x03);
    kit.regs.ax = platform::serial::status(port);
    kit.regs.al = static_cast<uint8_t>(kit.regs.ax & 0xFF);
    return kit.regs.ax;
}

uint8_t fossil_receive() {
    const int port = select(0x02);
    kit.regs.al = platform::serial::receive(port);
    kit.regs.ax = kit.regs.al;
    return kit.regs.al;
}

void fossil_purge() {
    platform::serial::purge_input(select(0x0A));
}

void fossil_drop_dtr() {
    const int port = select(0x06);
    kit.regs.al = 0;
    platform::serial::set_dtr(port, false);
}

void fossil_release() {
    platform::serial::release(select(0x05));
}

}  // namespace kit
