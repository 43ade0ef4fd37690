// Caller input: the ring buffer and its consumers. (placeholder)
#include "kit/od_door.h"
#include "kit_globals.h"

void add_to_buffer(char ch) {}
int get_char() { return 0; }
char od_get_key(int wait) { return 0; }
void od_input_str(char* string, int max_len, unsigned char min_char, unsigned char max_char) {
    if (string) string[0] = 0;
}
void od_clear_keybuffer() {}
