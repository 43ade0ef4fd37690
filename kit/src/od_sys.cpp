// Name, path and length-prefixed text helpers. (placeholder)
#include "kit/od_sys.h"

void toname(char* name) {}
char* first_word(const char* source, char* word) { return word; }
const char* other_words(const char* source) { return ""; }
char* makepath(const char* directory, const char* file_name) {
    static char buffer[80];
    return buffer;
}
unsigned char* c2pasc(unsigned char* field, unsigned char max_len, const char* text) { return field; }
char* pasc2c(char* text, const unsigned char* field, unsigned char max_len) { return text; }
