// Pipe colour codes: |NN with NN from 00 to 23, and || for a |.
#include "pipe_codes.h"

namespace kit::pipe_codes {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool next(const char*& at, Piece& piece) {
    if (*at == '\0') return false;
    if (*at == '|') {
        if (at[1] == '|') {
            piece = {Piece::Text, at, 1, 0};
            at += 2;
            return true;
        }
        if (is_digit(at[1]) && is_digit(at[2])) {
            const int code = (at[1] - '0') * 10 + (at[2] - '0');
            if (code <= 23) {
                piece = code < 16 ? Piece{Piece::Foreground, nullptr, 0, static_cast<uint8_t>(code)}
                                  : Piece{Piece::Background, nullptr, 0, static_cast<uint8_t>(code - 16)};
                at += 3;
                return true;
            }
        }
    }
    // A run up to the next |, which starts the next piece; a | that is no code is a run alone.
    const char* end = at + 1;
    while (*end != '\0' && *end != '|') ++end;
    piece = {Piece::Text, at, static_cast<size_t>(end - at), 0};
    at = end;
    return true;
}

uint8_t apply(uint8_t attribute, const Piece& piece) {
    switch (piece.kind) {
        case Piece::Foreground:
            return static_cast<uint8_t>((attribute & 0xF0) | (piece.colour & 0x0F));
        case Piece::Background:
            return static_cast<uint8_t>((attribute & 0x8F) | ((piece.colour & 0x07) << 4));
        case Piece::Text:
            break;
    }
    return attribute;
}

}  // namespace kit::pipe_codes
