// The sysop's terminal: DOOR_CONSOLE, drawing and keys. (placeholder)
#include "platform/console.h"

#include <cstdio>

namespace platform::console {

void open(bool caller_on_stdio) {}
void update() {}
void suspend() {}
void resume() {}
void close() {}
bool has_terminal() { return false; }
int input_descriptor() { return -1; }
void local_line(const char* text) { std::fputs(text, stderr); }
void bell() {}
uint16_t cell(int column, int row) { return 0; }
void push_key(uint16_t code) {}
void reset_for_tests() {}

}  // namespace platform::console
