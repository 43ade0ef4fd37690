// od_input_field: a line edited in a field of its own, drawn with the cursor and colour
// operations; a plain line for callers who have neither ANSI nor AVATAR.
#include <cstring>

#include "field_edit.h"
#include "kit/od_door.h"
#include "kit_globals.h"
#include "platform/conio.h"

namespace kit {

namespace {

constexpr int kEscape = 27;
constexpr int kDel = 127;

class FieldView {
  public:
    FieldView(field_edit::Field& field, int row, int col, char mask, int attribute)
        : field_(field), row_(row), col_(col), mask_(mask), attribute_(attribute) {}

    // The field's columns: the characters shown (or the mask), blanks after them; the cursor at
    // its place.
    void draw() const {
        char cells[field_edit::kMostCharacters + 1];
        const int width = field_.width();
        for (int i = 0; i < width; ++i) {
            const int index = field_.first_shown() + i;
            cells[i] = index < field_.length() ? (mask_ ? mask_ : field_.text()[index]) : ' ';
        }
        // In its colour every time: a message of the kernel pass may have changed it.
        if (attribute_ != 0) od_set_attrib(attribute_);
        od_set_cursor(row_, col_);
        od_disp(cells, width, 1);
        place_cursor();
    }

    void place_cursor() const { od_set_cursor(row_, col_ + field_.cursor() - field_.first_shown()); }
    void leave() const { od_set_cursor(row_, col_ + field_.width()); }

  private:
    field_edit::Field& field_;
    int row_;
    int col_;
    char mask_;
    int attribute_;
};

bool printable(int key) {
    return key >= 32 && key <= 255 && key != kDel;
}

// A plain caller: the default text, then typing and Backspace at the line's end.
int plain_field(field_edit::Field& field, char mask) {
    for (int i = 0; i < field.length(); ++i) {
        const char shown[2] = {mask ? mask : field.text()[i], '\0'};
        od_disp_str(shown);
    }
    for (;;) {
        const int key = od_get_key_code(1);
        if (key == '\r') return OD_FIELD_ENTER;
        if (key == kEscape) return OD_FIELD_ESCAPE;
        if (key == '\b' || key == kDel) {
            if (field.backspace()) od_disp_str("\b \b");
        } else if (printable(key) && field.insert(static_cast<uint8_t>(key))) {
            const char shown[2] = {mask ? mask : static_cast<char>(key), '\0'};
            od_disp_str(shown);
        }
    }
}

int edit(field_edit::Field& field, FieldView& view) {
    view.draw();
    for (;;) {
        const int key = od_get_key_code(1);
        bool changed = true;
        switch (key) {
            case '\r':
                return OD_FIELD_ENTER;
            case kEscape:
                return OD_FIELD_ESCAPE;
            case '\b':
            case kDel:
                changed = field.backspace();
                break;
            case OD_KEY_DELETE:
                changed = field.erase();
                break;
            case OD_KEY_LEFT:
                field.left();
                break;
            case OD_KEY_RIGHT:
                field.right();
                break;
            case OD_KEY_HOME:
                field.home();
                break;
            case OD_KEY_END:
                field.end();
                break;
            default:
                changed = printable(key) && field.insert(static_cast<uint8_t>(key));
                break;
        }
        if (changed) view.draw();
    }
}

}  // namespace

}  // namespace kit

int od_input_field(char* string, int max_len, int width, const char* default_text, char mask, int attribute) {
    if (!kit::kit.inited) od_init();
    if (max_len < 0) max_len = 0;
    if (max_len > kit::field_edit::kMostCharacters) max_len = kit::field_edit::kMostCharacters;
    if (width <= 0 || width > max_len) width = max_len > 0 ? max_len : 1;
    // The default is copied first: it may be the string the field fills.
    char original[kit::field_edit::kMostCharacters + 1] = {};
    if (default_text) {
        const size_t length = strnlen(default_text, static_cast<size_t>(max_len));
        std::memcpy(original, default_text, length);
    }
    kit::field_edit::Field field(max_len, width);
    field.set(original);

    const uint8_t colour_before = kit::kit.cur_attrib;
    if (attribute != 0) od_set_attrib(attribute);
    int result;
    if (od_control.caller_ansi || od_control.od_avatar) {
        // Where the door's cursor is on the local screen, which shows what the caller's does.
        kit::FieldView view(field, platform::conio::wherey(), platform::conio::wherex(), mask, attribute);
        result = kit::edit(field, view);
        view.leave();
    } else {
        result = kit::plain_field(field, mask);
    }
    if (attribute != 0 && colour_before != 255) od_set_attrib(colour_before);

    const char* text = result == OD_FIELD_ENTER ? field.text() : original;
    const size_t length = strnlen(text, static_cast<size_t>(max_len));
    std::memmove(string, text, length);
    string[length] = '\0';
    return result;
}
