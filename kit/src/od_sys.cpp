// Name, path and length-prefixed text helpers.
#include "kit/od_sys.h"

#include <cstring>

namespace kit {
namespace {

// Only the ASCII letters change case; digits, punctuation and bytes 128 to 255 never do.
char to_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace
}  // namespace kit

// Works in place: "NEW USER\n" becomes "New User". One newline at the end is dropped, and an empty
// name stays empty.
void toname(char* name) {
    for (char* p = name; *p; ++p) *p = kit::to_lower(*p);
    name[0] = kit::to_upper(name[0]);
    const size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '\n') name[length - 1] = '\0';
    for (char* p = name; *p; ++p) {
        if (*p == ' ') p[1] = kit::to_upper(p[1]);
    }
}

// word needs room for the whole first word and a NUL; a source that starts with a blank gives an
// empty word.
char* first_word(const char* source, char* word) {
    const char* blank = std::strchr(source, ' ');
    const size_t length = blank ? static_cast<size_t>(blank - source) : std::strlen(source);
    std::memcpy(word, source, length);
    word[length] = '\0';
    return word;
}

const char* other_words(const char* source) {
    const char* p = std::strchr(source, ' ');
    if (!p) return "";
    while (*p == ' ') ++p;
    // Points into source, not at a copy: "a  b c" gives "b c".
    return p;
}

char* makepath(const char* directory, const char* file_name) {
    // Shared by every call, so a result lasts until the next one; longer paths are cut to 79
    // characters.
    static char buffer[80];
    size_t used = 0;
    // Appends as much of text as still fits, keeping room for the NUL.
    auto append = [&](const char* text) {
        while (*text && used < sizeof buffer - 1) buffer[used++] = *text++;
    };
    const size_t dir_length = std::strlen(directory);
    if (dir_length > 0) {
        append(directory);
        if (directory[dir_length - 1] != '\\') append("\\");
    }
    append(file_name);
    buffer[used] = '\0';
    return buffer;
}

// Writes a length byte and at most max_len characters without a NUL, so field needs max_len + 1
// bytes; those after the text keep their old values.
unsigned char* c2pasc(unsigned char* field, unsigned char max_len, const char* text) {
    const size_t length = std::strlen(text);
    const unsigned char n = length > max_len ? max_len : static_cast<unsigned char>(length);
    field[0] = n;
    std::memcpy(field + 1, text, n);
    return field;
}

char* pasc2c(char* text, const unsigned char* field, unsigned char max_len) {
    const unsigned char n = field[0];
    // A length beyond the field's size gives an empty text instead of a read past the field.
    if (n > max_len) {
        text[0] = '\0';
        return text;
    }
    std::memcpy(text, field + 1, n);
    text[n] = '\0';
    return text;
}
