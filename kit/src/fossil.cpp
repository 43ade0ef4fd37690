// The kit's serial-driver calls for port od_control.port. (placeholder)
#include "kit_globals.h"
#include "platform/serial.h"

uint16_t fossil_init() { return platform::serial::init(od_control.port); }
void fossil_set_speed(uint8_t code) { platform::serial::set_speed(od_control.port, code); }
void fossil_send(const uint8_t* bytes, int size) {
    if (size > 0) platform::serial::send_block(od_control.port, bytes, static_cast<size_t>(size));
}
uint16_t fossil_status() { return platform::serial::status(od_control.port); }
uint8_t fossil_receive() { return platform::serial::receive(od_control.port); }
void fossil_purge() { platform::serial::purge_input(od_control.port); }
void fossil_drop_dtr() { platform::serial::set_dtr(od_control.port, false); }
void fossil_release() { platform::serial::release(od_control.port); }
