// Editing an input field's text.
#include "field_edit.h"

#include <algorithm>
#include <cstring>

namespace kit::field_edit {

Field::Field(int max_len, int width)
    : max_len_(std::clamp(max_len, 0, kMostCharacters)), width_(std::max(width, 1)) {}

void Field::set(const char* text) {
    length_ = text ? static_cast<int>(strnlen(text, static_cast<size_t>(max_len_))) : 0;
    std::memmove(text_, text ? text : "", static_cast<size_t>(length_));
    text_[length_] = '\0';
    cursor_ = length_;
    first_ = 0;
    keep_cursor_shown();
}

bool Field::insert(uint8_t ch) {
    if (length_ >= max_len_) return false;
    std::memmove(text_ + cursor_ + 1, text_ + cursor_, static_cast<size_t>(length_ - cursor_));
    text_[cursor_] = static_cast<char>(ch);
    ++length_;
    ++cursor_;
    text_[length_] = '\0';
    keep_cursor_shown();
    return true;
}

bool Field::backspace() {
    if (cursor_ == 0) return false;
    --cursor_;
    return erase();
}

bool Field::erase() {
    if (cursor_ >= length_) {
        keep_cursor_shown();
        return false;
    }
    std::memmove(text_ + cursor_, text_ + cursor_ + 1, static_cast<size_t>(length_ - cursor_));
    --length_;
    keep_cursor_shown();
    return true;
}

void Field::left() {
    if (cursor_ > 0) --cursor_;
    keep_cursor_shown();
}

void Field::right() {
    if (cursor_ < length_) ++cursor_;
    keep_cursor_shown();
}

void Field::home() {
    cursor_ = 0;
    keep_cursor_shown();
}

void Field::end() {
    cursor_ = length_;
    keep_cursor_shown();
}

void Field::keep_cursor_shown() {
    // A cursor after the last character of a full field needs no column: it stands just past
    // the field, with the field showing the text's end.
    const int cell = cursor_ == max_len_ && cursor_ > 0 ? cursor_ - 1 : cursor_;
    if (cell < first_) first_ = cell;
    if (cell >= first_ + width_) first_ = cell - width_ + 1;
    // Columns left empty at the field's end while characters before the first shown could fill
    // them: the front is shown again, as far as the cursor's column allows.
    const int needed = std::min(length_ + 1, max_len_);
    const int fill = std::max(0, needed - width_);
    if (first_ > fill) first_ = std::max(fill, cell - width_ + 1);
    if (first_ < 0) first_ = 0;
}

}  // namespace kit::field_edit
