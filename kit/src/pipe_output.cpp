// od_disp_pipe and od_printf_pipe: texts with pipe colour codes, the codes sent as colour changes.
#include <cstdarg>
#include <cstdio>

#include "kit/od_door.h"
#include "kit_globals.h"
#include "pipe_codes.h"

void od_disp_pipe(const char* text) {
    if (!kit::kit.inited) od_init();
    kit::pipe_codes::Piece piece;
    for (const char* at = text; kit::pipe_codes::next(at, piece);) {
        if (piece.kind == kit::pipe_codes::Piece::Text) {
            od_disp(piece.text, static_cast<int>(piece.length), 1);
        } else {
            // Nothing sent yet leaves the colour unknown: light grey on black, as start-up sets.
            const uint8_t now = kit::kit.cur_attrib == 255 ? 7 : kit::kit.cur_attrib;
            od_set_attrib(kit::pipe_codes::apply(now, piece));
        }
    }
}

void od_printf_pipe(const char* format, ...) {
    char text[255];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    od_disp_pipe(text);
}
