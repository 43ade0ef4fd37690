// The telnet and utf8 line options: translations split at every point, and on a real line.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "line_peer.h"
#include "line_telnet.h"
#include "line_utf8.h"
#include "platform/serial.h"

namespace serial = platform::serial;
using testing_support::LineTest;
using testing_support::read_peer;
using testing_support::receive_bytes;
using testing_support::write_peer;

namespace {

const uint8_t* u8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Telnet input through one codec, cut into the given pieces; the caller's data and the answers.
std::pair<std::string, std::string> telnet_in(const std::string& wire, size_t cut1, size_t cut2) {
    serial::TelnetCodec codec;
    std::string data, answers;
    codec.start(answers);  // the door's own offers, before the caller's bytes
    answers.clear();
    const size_t cuts[] = {0, cut1, cut2, wire.size()};
    for (int i = 0; i < 3; ++i) codec.decode(u8(wire) + cuts[i], cuts[i + 1] - cuts[i], data, answers);
    return {data, answers};
}

std::string utf8_in(const std::string& wire, size_t cut1, size_t cut2) {
    serial::Utf8Decoder decoder;
    std::string out;
    const size_t cuts[] = {0, cut1, cut2, wire.size()};
    for (int i = 0; i < 3; ++i) decoder.decode(u8(wire) + cuts[i], cuts[i + 1] - cuts[i], out);
    return out;
}

std::string utf8_out(const std::string& bytes) {
    serial::Utf8Encoder encoder;
    std::string out;
    encoder.encode(u8(bytes), bytes.size(), out);
    return out;
}

TEST(Telnet, OffersEchoAndGoAheadSuppressionAndDoublesByte255) {
    serial::TelnetCodec codec;
    std::string wire;
    codec.start(wire);
    EXPECT_EQ(wire, "\xFF\xFB\x01\xFF\xFB\x03");  // WILL ECHO, WILL SUPPRESS-GO-AHEAD
    wire.clear();
    const std::string text =
        "a\xFF"
        "b\xFF";
    codec.encode(u8(text), text.size(), wire);
    EXPECT_EQ(wire,
              "a\xFF\xFF"
              "b\xFF\xFF");
}

TEST(Telnet, CommandsAreStrippedAndAnsweredSplitAtEveryPoint) {
    const std::string wire = std::string(
                                 "ab\xFF\xFF"
                                 "c\xFF\xF1"
                                 "d") +                                     // IAC IAC, IAC NOP
                             std::string("\xFF\xFA\x18\x01x\xFF\xF0", 7) +  // a subnegotiation
                             std::string("e\r\0f\r\ng", 7) +                // telnet line ends
                             "\xFF\xFB\x1F"
                             "\xFF\xFD\xC8"
                             "\xFF\xFD\x01"
                             "h";  // WILL NAWS, DO 200, DO ECHO
    const std::string data =
        "ab\xFF"
        "cde\rf\rgh";
    const std::string answers = "\xFF\xFE\x1F\xFF\xFC\xC8";  // DONT NAWS, WONT 200; ECHO was offered
    for (size_t i = 0; i <= wire.size(); ++i) {
        for (size_t j = i; j <= wire.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "cut at " << i << " and " << j);
            const auto [got, said] = telnet_in(wire, i, j);
            ASSERT_EQ(got, data);
            ASSERT_EQ(said, answers);
        }
    }
}

TEST(Telnet, ABinaryCallerKeepsItsLineEnds) {
    const auto [got, said] = telnet_in(std::string("\xFF\xFB\x00"
                                                   "a\r\nb\r\0",
                                                   9),
                                       3, 9);
    EXPECT_EQ(said, std::string("\xFF\xFD\x00", 3));  // DO BINARY
    EXPECT_EQ(got, std::string("a\r\nb\r\0", 6));
}

// The door never offers COMPRESS2: a caller's subnegotiation of it, ended as it should be or by
// a stray command, starts no inflating; the bytes after it are plain telnet, cut where they may.
TEST(Telnet, ACallerCannotStartCompressedInput) {
    const std::string zlib_hello("\x78\x9C\xF3\x70\xF5\xF1\xF1\x07\x00\x04\x4C\x01\x75", 13);
    const struct {
        std::string wire, data;
    } cases[] = {
        {std::string("a\xFF\xFA\x56\xFF\xF0", 6) + zlib_hello, "a" + zlib_hello},
        {std::string("a\xFF\xFA\x56\xFF\x95", 6) + "bc\xFF\xFF", "abc\xFF"},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i <= c.wire.size(); ++i) {
            for (size_t j = i; j <= c.wire.size(); ++j) {
                SCOPED_TRACE(testing::Message() << "cut at " << i << " and " << j);
                const auto [got, said] = telnet_in(c.wire, i, j);
                ASSERT_EQ(got, c.data);
                ASSERT_EQ(said, "");
            }
        }
    }
}

TEST(Utf8, OutputGlyphsBecomeUtf8AndSequencesPassUnchanged) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
        {"A\xB0\xDB z", "A\u2591\u2588 z"},
        {"\x1b[1;44m\x1b[5;10H\x1b[K", "\x1b[1;44m\x1b[5;10H\x1b[K"},
        {"\r\n\a\b\f\t", "\r\n\a\b\f\t"},
        {"\x16\x01\x9F\xB0", "\x16\x01\x9F\u2591"},  // AVATAR colour: the attribute stays a byte
        {"\x16\x08\x05\x0A\x16\x07", "\x16\x08\x05\x0A\x16\x07"},  // cursor, clear to end of line
        {"\x19\xC4\x50\xC4", "\x19\xC4\x50\u2500"},                // repeat: character and count stay bytes
    };
    for (const auto& [cp437, utf8] : cases) {
        SCOPED_TRACE(cp437);
        EXPECT_EQ(utf8_out(cp437), utf8);
    }
}

TEST(Utf8, EveryHighGlyphComesBackAsItsByte) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string typed = utf8_out(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(utf8_in(typed, 0, 0), std::string(1, static_cast<char>(b))) << b;
    }
}

TEST(Utf8, InputIsTranslatedAndInvalidSequencesDropped) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc\r\x1b[A", "abc\r\x1b[A"},
        {"\u00E9\u2500A",
         "\x82\xC4"
         "A"},
        {"\xC3(", "("},              // lead byte without its continuation
        {"\xE2\x94x", "x"},          // cut short
        {"\xC0\xAFz", "z"},          // overlong
        {"\xE0\x80\xAFz", "z"},      // overlong, three bytes
        {"\xED\xA0\x80q", "q"},      // surrogate
        {"\xF4\x90\x80\x80.", "."},  // above U+10FFFF
        {"\x80\xBF.", "."},          // stray continuation bytes
        {"\xFE\xFF.", "."},          // never in UTF-8
        {"\U0001F600!", "!"},        // no code page 437 glyph
        {"\u263A.", "."},            // a glyph of a control byte is not a control key
    };
    for (const auto& [typed, kit] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(utf8_in(typed, 0, 0), kit);
    }
    const std::string mixed = "x\u00E9\xC3(\u2554\U0001F600\u2591y";
    const std::string want = "x\x82(\xC9\xB0y";
    for (size_t i = 0; i <= mixed.size(); ++i) {
        for (size_t j = i; j <= mixed.size(); ++j) {
            ASSERT_EQ(utf8_in(mixed, i, j), want) << "cut at " << i << " and " << j;
        }
    }
}

class LineOptions : public LineTest {
  protected:
    int pair_line(const std::string& options) {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        peer_ = sv[0];
        open_line("fd:" + std::to_string(sv[1]) + options);
        return peer_;
    }
    void send_text(const std::string& text) {
        serial::send_block(0, u8(text), text.size());
        serial::status(0);
    }
    void TearDown() override {
        LineTest::TearDown();
        if (peer_ >= 0) ::close(peer_);
    }
    int peer_ = -1;
};

TEST_F(LineOptions, TelnetOnALine) {
    const int peer = pair_line(",telnet");
    send_text("\xFF");
    EXPECT_EQ(read_peer(peer, 8), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFF");
    write_peer(peer, "\xFF\xFD\xC8z\xFF\xFF");
    EXPECT_EQ(receive_bytes(2), "z\xFF");
    EXPECT_EQ(read_peer(peer, 3), "\xFF\xFC\xC8");  // WONT 200
}

TEST_F(LineOptions, Utf8OnALine) {
    const int peer = pair_line(",utf8");
    send_text("\xDA\xC4\xBF");
    EXPECT_EQ(read_peer(peer, 9), "\u250C\u2500\u2510");
    write_peer(peer, "\u00E9t\u00E9");
    EXPECT_EQ(receive_bytes(3), "\x82t\x82");
}

TEST_F(LineOptions, TelnetAndUtf8Together) {
    const int peer = pair_line(",telnet,utf8");
    send_text("\xC4");
    EXPECT_EQ(read_peer(peer, 9), "\xFF\xFB\x01\xFF\xFB\x03\u2500");
    write_peer(peer, "\xFF\xF1\u00E9");
    EXPECT_EQ(receive_bytes(1), "\x82");
}

}  // namespace
