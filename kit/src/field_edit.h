// The text of an input field and its editing: the characters, the cursor among them, and which of
// them the field's columns show (a text longer than the field scrolls).
#pragma once

#include <cstdint>

namespace kit::field_edit {

inline constexpr int kMostCharacters = 255;

class Field {
  public:
    // max_len characters at most (0 to kMostCharacters), shown in width columns (1 or more).
    Field(int max_len, int width);

    // The text, cut to max_len, with the cursor after it.
    void set(const char* text);
    // Inserts at the cursor; false when the field is full.
    bool insert(uint8_t ch);
    // Removes the character before the cursor (Backspace) or under it (Delete); false when none.
    bool backspace();
    bool erase();
    void left();
    void right();
    void home();
    void end();

    const char* text() const { return text_; }
    int length() const { return length_; }
    int cursor() const { return cursor_; }
    int width() const { return width_; }
    // The index of the first character shown in the field's first column.
    int first_shown() const { return first_; }

  private:
    // Scrolls so that the cursor's column is in the field (a full field's cursor after its text
    // stands just past it), and no column is left empty while characters before the first shown
    // could fill it.
    void keep_cursor_shown();

    char text_[kMostCharacters + 1] = {};
    int max_len_;
    int width_;
    int length_ = 0;
    int cursor_ = 0;
    int first_ = 0;
};

}  // namespace kit::field_edit
