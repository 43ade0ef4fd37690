// The input field's text as keys edit it: the characters, the cursor, and what the field shows.
#include "field_edit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keys as one character each: < left, > right, ^ home, $ end, # backspace, ~ delete; others
// are inserted.
void press(kit::field_edit::Field& field, const std::string& keys) {
    for (char k : keys) {
        switch (k) {
            case '<':
                field.left();
                break;
            case '>':
                field.right();
                break;
            case '^':
                field.home();
                break;
            case '$':
                field.end();
                break;
            case '#':
                field.backspace();
                break;
            case '~':
                field.erase();
                break;
            default:
                // Plain char can be signed, so the byte 0xE9 may be held as -23; the cast hands it
                // on as 233.
                field.insert(static_cast<uint8_t>(k));
                break;
        }
    }
}

// What the field's columns show, the cursor's column marked with [ ].
std::string view(const kit::field_edit::Field& f) {
    std::string out;
    for (int col = 0; col < f.width(); ++col) {
        // Column 0 shows the index first_shown(), so columns past the text have an index at or
        // above the length and come out as dots.
        const int i = f.first_shown() + col;
        const char ch = i < f.length() ? f.text()[i] : '.';
        // The cursor may stand at the length, one past the last character, which gives [.]. If it
        // lies beyond the last column, no bracket appears: Ann in a field of 3 has its cursor at
        // 3, but the columns end at 2.
        if (i == f.cursor()) {
            out += '[';
            out += ch;
            out += ']';
        } else {
            out += ch;
        }
    }
    return out;
}

// Six characters in a width of 4 leave the cursor at 6, and the view starts at 3 to give it a
// column, hence def[.]. When the text is full at 5 in a width of 3, the view starts at 2 and the
// cursor gets no column, hence cde.
TEST(FieldEdit, KeysEditAndTheFieldScrolls) {
    const struct {
        const char* name;
        int max_len, width;
        const char* start;
        std::string keys;
        std::string text;
        std::string shown;
    } cases[] = {
        {"typing", 10, 10, "", "abc", "abc", "abc[.]......"},
        {"default text, cursor at its end", 10, 10, "Ann", "", "Ann", "Ann[.]......"},
        {"default cut to the length", 3, 3, "Annabel", "", "Ann", "Ann"},  // the cursor just past it
        {"insert in the middle", 10, 10, "ac", "<b", "abc", "ab[c]......."},
        {"home then type", 10, 10, "bc", "^a", "abc", "a[b]c......."},
        {"backspace at the start does nothing", 10, 10, "ab", "^#", "ab", "[a]b........"},
        {"delete under the cursor", 10, 10, "abc", "^>~", "ac", "a[c]........"},
        {"delete at the end does nothing", 10, 10, "abc", "~", "abc", "abc[.]......"},
        {"full field takes no more", 3, 3, "", "abcd", "abc", "abc"},
        {"full and scrolled: the text's end", 5, 3, "", "abcdef", "abcde", "cde"},
        {"full field: insert in the middle refused", 3, 3, "abc", "<<x", "abc", "a[b]c"},
        {"scrolls past the width", 10, 4, "", "abcdef", "abcdef", "def[.]"},
        {"home scrolls back", 10, 4, "abcdef", "^", "abcdef", "[a]bcd"},
        {"end after home", 10, 4, "abcdef", "^$", "abcdef", "def[.]"},
        {"left within the view does not scroll", 10, 4, "abcdef", "<<", "abcdef", "d[e]f."},
        {"left past the view scrolls one", 10, 4, "abcdef", "<<<<", "abcdef", "[c]def"},
        {"backspace pulls the front back in", 10, 4, "abcdef", "###", "abc", "abc[.]"},
        {"right stops at the end", 10, 4, "ab", ">>>", "ab", "ab[.]."},
        {"high characters are text", 5, 5, "", "\xe9\x84", "\xe9\x84", "\xe9\x84[.].."},
    };
    for (const auto& c : cases) {
        // A new field for each row keeps text and scroll position from carrying over. The keys
        // then start from the end of the start text, where set() leaves the cursor.
        kit::field_edit::Field field(c.max_len, c.width);
        field.set(c.start);
        press(field, c.keys);
        EXPECT_EQ(std::string(field.text()), c.text) << c.name;
        EXPECT_EQ(view(field), c.shown) << c.name;
    }
}

TEST(FieldEdit, LimitsAreBounded) {
    kit::field_edit::Field none(0, 0);
    none.set("abc");
    EXPECT_EQ(none.length(), 0);
    EXPECT_FALSE(none.insert('x'));
    kit::field_edit::Field big(1000, 80);
    big.set(std::string(400, 'a').c_str());
    // The constant wins over the 1000 asked for. This can hold only while kMostCharacters is at
    // most 400, the number of characters given; the field is then full and refuses the insert.
    EXPECT_EQ(big.length(), kit::field_edit::kMostCharacters);
    EXPECT_FALSE(big.insert('b'));
}

}  // namespace
