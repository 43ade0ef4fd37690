// The pipe colour codes of texts sent with od_disp_pipe, told apart from the text around them:
// |00 to |15 a foreground colour, |16 to |23 a background colour, || one |.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit::pipe_codes {

struct Piece {
    enum Kind : uint8_t { Text, Foreground, Background } kind = Text;
    const char* text = nullptr;  // Text: the run's first byte (a literal | is a run of its own)
    size_t length = 0;           // Text: the run's length
    uint8_t colour = 0;          // Foreground: 0 to 15; Background: 0 to 7
};

// The piece of text that starts at *at, and *at moved past it; false at the end of the text.
bool next(const char*& at, Piece& piece);

// The attribute a colour piece makes of attribute: the foreground replaces bits 0 to 3, the
// background bits 4 to 6 (blink stays).
uint8_t apply(uint8_t attribute, const Piece& piece);

}  // namespace kit::pipe_codes
