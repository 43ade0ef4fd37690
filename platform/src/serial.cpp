// The serial-driver functions over the installed line backend. (placeholder)
#include "platform/serial.h"

namespace platform::serial {
namespace {

std::unique_ptr<Backend> line;

}  // namespace

void use_backend(std::unique_ptr<Backend> backend) { line = std::move(backend); }
uint16_t init(int port) { return line ? kSignature : 0; }
void set_speed(int port, uint8_t code) {}
void send(int port, uint8_t byte) { send_block(port, &byte, 1); }
void send_block(int port, const uint8_t* bytes, size_t size) {
    if (line) line->write_some(bytes, size, -1);
}
uint16_t status(int port) { return line && line->carrier() ? kCarrierDetect : 0; }
uint8_t receive(int port) { return 0; }
void purge_input(int port) {}
void set_dtr(int port, bool up) {
    if (line && !up) line->drop_dtr();
}
void release(int port) {}
int input_descriptor() { return line ? line->descriptor() : -1; }
bool input_buffered() { return false; }

}  // namespace platform::serial
