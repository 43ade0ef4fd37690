// The name, path and length-prefixed text helpers.
#include "kit/od_sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// toname edits the buffer in place: a letter at the start or after a space becomes a capital, and
// later letters become small. Only a space begins a new word, so "o'NEIL" gives "O'neil" and
// "MARY-ANN" gives "Mary-ann".
TEST(Toname, CapitalisesEachWordAndDropsOneLineFeed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"JOHN SMITH\n", "John Smith"},
        {" john", " John"},
        {"a  b", "A  B"},
        {"", ""},
        {"JOHN mcDONALD\n", "John Mcdonald"},
        {"o'NEIL", "O'neil"},
        {"MARY-ANN", "Mary-ann"},
        {"555-1234\n", "555-1234"},
        {"12/31/99", "12/31/99"},
        {"ANN\r\n", "Ann\r"},              // only the line feed goes
        {"BOB\n\n", "Bob\n"},              // only one line feed goes
        {"\x8E\x99 ZED", "\x8E\x99 Zed"},  // bytes above 127 never change
    };
    for (const auto& c : cases) {
        char name[40];
        // toname needs storage it may write to, so each literal is copied first.
        std::strcpy(name, c.in);
        toname(name);
        EXPECT_STREQ(name, c.out) << "input \"" << c.in << "\"";
    }
}

// The cut falls at the first blank, so a leading blank leaves the first word empty. other_words
// skips the whole run of blanks there but keeps later ones: "JOHN  SMITH JR" gives "SMITH JR".
TEST(Words, SplitAtTheFirstBlank) {
    struct Case {
        const char* source;
        const char* first;
        const char* rest;
    } cases[] = {
        {"JOHN", "JOHN", ""},
        {"JOHN   ", "JOHN", ""},
        {"JOHN  SMITH JR", "JOHN", "SMITH JR"},
        {" JOHN", "", "JOHN"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The old content shows that an empty first word still gets its terminator.
        char word[40] = "garbage";
        EXPECT_EQ(first_word(c.source, word), word);
        EXPECT_STREQ(word, c.first) << "source \"" << c.source << "\"";
        EXPECT_STREQ(other_words(c.source), c.rest) << "source \"" << c.source << "\"";
    }
    const char* source = "A B";
    EXPECT_EQ(other_words(source), source + 2);  // shares storage with the source
}

// A backslash is added unless the directory is empty or already ends in one. A forward slash does
// not count as an ending, so "nodes/1/" gets a backslash as well.
TEST(Makepath, JoinsWithOneBackslash) {
    struct Case {
        const char* directory;
        const char* file;
        const char* path;
    } cases[] = {
        {"C:\\DOORS\\", "door.sys", "C:\\DOORS\\door.sys"},
        {"C:\\DOORS", "door.sys", "C:\\DOORS\\door.sys"},
        {"", "door.sys", "door.sys"},
        {"C:", "DORINFO1.DEF", "C:\\DORINFO1.DEF"},
        {"nodes/1/", "chain.txt", "nodes/1/\\chain.txt"},
    };
    for (const auto& c : cases) EXPECT_STREQ(makepath(c.directory, c.file), c.path);
}

TEST(Makepath, StaysWithinItsBufferWhenTheInputsAreTooLong) {
    const std::string directory(70, 'D');
    const std::string file(40, 'F');
    // The full path would be 70 + 1 + 40 = 111 characters; the cut at 79 keeps the directory, the
    // backslash and eight characters of the file name.
    const std::string expected = (directory + "\\" + file).substr(0, 79);
    EXPECT_EQ(std::string(makepath(directory.c_str(), file.c_str())), expected);
    const std::string huge(200, 'X');
    EXPECT_EQ(std::strlen(makepath(huge.c_str(), "a")), 79u);
    EXPECT_EQ(std::strlen(makepath("", huge.c_str())), 79u);
}

TEST(LengthPrefixed, C2pascCutsToMaxLenAndLeavesTheRest) {
    struct Case {
        unsigned char max_len;
        const char* text;
        const char* stored;
    } cases[] = {
        {5, "12:345:67", "12:34"},
        {5, "12:34", "12:34"},
        {35, "", ""},
        {35, "John Smith", "John Smith"},
    };
    for (const auto& c : cases) {
        unsigned char field[40];
        // The filler makes a write past the text visible: with "12:34" stored, byte 0 is 5, bytes
        // 1 to 5 hold the text and byte 6 must still be '#'.
        std::memset(field, '#', sizeof field);
        EXPECT_EQ(c2pasc(field, c.max_len, c.text), field);
        const size_t n = std::strlen(c.stored);
        EXPECT_EQ(field[0], n);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), n), c.stored);
        EXPECT_EQ(field[1 + n], '#') << "byte after the text must be left alone";
    }
}

// A length equal to max_len is still valid, so 35 of 35 gives the full text while 36 gives an
// empty one.
TEST(LengthPrefixed, Pasc2cTakesAnOverlongLengthAsNoValue) {
    struct Case {
        unsigned char length;
        unsigned char max_len;
        const char* text;
    } cases[] = {
        {36, 35, ""},
        {0, 35, ""},
        {35, 35, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"},
        {3, 35, "ABC"},
    };
    for (const auto& c : cases) {
        unsigned char field[128];
        field[0] = c.length;
        // No byte after the length is NUL, so the text can end correctly only if pasc2c goes by
        // the length byte.
        for (int i = 1; i < 128; ++i)
            field[i] = static_cast<unsigned char>("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"[(i - 1) % 35]);
        char text[128] = "garbage";
        EXPECT_EQ(pasc2c(text, field, c.max_len), text);
        EXPECT_STREQ(text, c.text) << "length " << int(c.length);
    }
}
