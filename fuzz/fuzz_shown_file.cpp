// A file shown to the caller and a text with pipe codes. Never a crash, and:
//  - the SAUCE rule: what is shown is a prefix of the file, and any content followed by an
//    end-of-file mark, a comment block and a SAUCE record that counts its lines is shown whole
//    without them;
//  - the sysop's screen shows the same cells, colour and cursor whether the file's codes come
//    in one piece or cut in two anywhere;
//  - the pipe codes and the runs between them rebuild the text exactly (a literal | as ||).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "local_art.h"
#include "pipe_codes.h"
#include "platform/conio.h"
#include "sauce.h"

namespace {

struct Shown {
    std::vector<uint8_t> cells = std::vector<uint8_t>(platform::conio::kColumns * platform::conio::kRows * 2);
    int x = 0, y = 0;
    uint8_t attribute = 0;
    bool operator==(const Shown&) const = default;
};

Shown show(const uint8_t* data, size_t size, size_t cut, bool avatar) {
    platform::conio::window(1, 1, platform::conio::kColumns, platform::conio::kRows);
    platform::conio::textattr(7);
    platform::conio::clrscr();
    kit::local_art::Screen screen(avatar);
    screen.feed(data, cut);
    screen.feed(data + cut, size - cut);
    Shown shown;
    platform::conio::gettext(1, 1, platform::conio::kColumns, platform::conio::kRows, shown.cells.data());
    shown.x = platform::conio::wherex();
    shown.y = platform::conio::wherey();
    shown.attribute = screen.attribute();
    return shown;
}

void check_sauce(const uint8_t* data, size_t size) {
    if (kit::sauce::content_length(data, size) > size)
        fuzz_check::broken("the content before a SAUCE record is never longer than the file");
    std::string content(reinterpret_cast<const char*>(data), size);
    while (!content.empty() && content.back() == 26) content.pop_back();
    // With no comment lines, and with a block of them where the record says it is.
    const int lines = static_cast<int>(size % 3);
    for (int comments : {0, lines}) {
        std::string record = "SAUCE00";
        record.resize(128, ' ');
        record[104] = static_cast<char>(comments);
        const std::string block =
            comments ? "COMNT" + std::string(64 * static_cast<size_t>(comments), 'c') : "";
        const std::string file = content + '\x1a' + block + record;
        if (kit::sauce::content_length(reinterpret_cast<const uint8_t*>(file.data()), file.size()) !=
            content.size())
            fuzz_check::broken("a SAUCE record and its comments are cut off the content");
    }
}

void check_pipes(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    std::string rebuilt;
    kit::pipe_codes::Piece piece;
    for (const char* at = text.c_str(); kit::pipe_codes::next(at, piece);) {
        if (piece.kind == kit::pipe_codes::Piece::Text) {
            const std::string run(piece.text, piece.length);
            if (run.empty()) fuzz_check::broken("every pipe code run has text");
            // A lone | is a run of its own: the literal of || (one |) or a | that starts no code.
            const bool literal = run == "|" && piece.text[1] == '|';
            rebuilt += literal ? "||" : run;
        } else {
            const int code =
                piece.kind == kit::pipe_codes::Piece::Foreground ? piece.colour : piece.colour + 16;
            if (code > 23) fuzz_check::broken("a pipe colour code is 0 to 23");
            char written[4];
            std::snprintf(written, sizeof written, "|%02d", code);
            rebuilt += written;
        }
    }
    if (rebuilt != text) fuzz_check::broken("the parts of a text join to the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_sauce(data, size);
    check_pipes(data, size);
    if (size == 0) return 0;
    const bool avatar = data[0] & 1;
    const size_t cut = size > 1 ? data[0] % size : 0;
    if (!(show(data, size, 0, avatar) == show(data, size, cut, avatar)))
        fuzz_check::broken("the file shows the same however it is read");
    return 0;
}
