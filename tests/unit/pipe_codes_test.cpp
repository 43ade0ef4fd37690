// Pipe colour codes: which bytes of a text are codes, and the attribute each makes.
#include "pipe_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pieces of text, written out: runs as they are, codes as {fN} and {bN}.
std::string pieces(const char* text) {
    std::string out;
    kit::pipe_codes::Piece piece;
    for (const char* at = text; kit::pipe_codes::next(at, piece);) {
        if (piece.kind == kit::pipe_codes::Piece::Text) {
            // Appends rather than operator+: GCC 12's Release build warns falsely on the latter.
            out += '[';
            out.append(piece.text, piece.length);
            out += ']';
        } else {
            out += piece.kind == kit::pipe_codes::Piece::Foreground ? "{f" : "{b";
            out += std::to_string(piece.colour);
            out += '}';
        }
    }
    return out;
}

TEST(PipeCodes, CodesAndTextApart) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"", ""},
        {"plain", "[plain]"},
        {"|00black|15white", "{f0}[black]{f15}[white]"},
        {"|16|23", "{b0}{b7}"},
        {"|24 is no code", "[|24 is no code]"},
        {"|99", "[|99]"},
        {"a||b", "[a][|][b]"},
        {"|||07", "[|]{f7}"},
        {"|7x", "[|7x]"},
        {"|1", "[|1]"},
        {"end|", "[end][|]"},
        {"|12red |1x", "{f12}[red ][|1x]"},
    };
    for (const auto& c : cases) EXPECT_EQ(pieces(c.text), c.want) << c.text;
}

TEST(PipeCodes, ForegroundKeepsTheBackgroundAndBackgroundKeepsTheRest) {
    const struct {
        uint8_t attribute;
        kit::pipe_codes::Piece::Kind kind;
        uint8_t colour;
        uint8_t want;
    } cases[] = {
        {0x07, kit::pipe_codes::Piece::Foreground, 12, 0x0C},
        {0x1F, kit::pipe_codes::Piece::Foreground, 0, 0x10},
        {0x9E, kit::pipe_codes::Piece::Foreground, 3, 0x93},
        {0x07, kit::pipe_codes::Piece::Background, 1, 0x17},
        {0x9E, kit::pipe_codes::Piece::Background, 4, 0xCE},  // blink and bright yellow stay
        {0x4F, kit::pipe_codes::Piece::Background, 0, 0x0F},
    };
    for (const auto& c : cases) {
        kit::pipe_codes::Piece piece;
        piece.kind = c.kind;
        piece.colour = c.colour;
        EXPECT_EQ(kit::pipe_codes::apply(c.attribute, piece), c.want)
            << int(c.attribute) << " " << int(c.colour);
    }
}

}  // namespace
