// The trace file: bytes shown readably, what may and may not be opened, and the caller's bytes as
// the kit sees them on a real line with telnet and UTF-8 decoding.
#include "platform/trace.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "line_peer.h"
#include "platform/serial.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
namespace serial = platform::serial;
namespace trace = platform::trace;
using testing_support::LineTest;
using testing_support::read_peer;
using testing_support::receive_bytes;
using testing_support::write_peer;

namespace {

// The pointer refers to the string's own storage. A temporary string therefore works only as an
// argument within the same full expression, where it lives until the call returns.
const uint8_t* u8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// A file that cannot be opened gives an empty string, so the checks on its text fail rather than
// the read.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The text of each record after its time stamp, one a line.
std::string records(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // "HH:MM:SS.mmm " and then the kind and the text
        out += line.size() > 13 ? line.substr(13) : line;
        // Added after the last line too, so a search for a whole record can always end in \n.
        out += '\n';
    }
    return out;
}

// Each test gets its own directory, and TearDown closes the trace even when an ASSERT has left the
// test early; the trace is shared by the whole process and would otherwise stay open for the next
// test.
class TraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_);
        dir_ = tmp_.path();
    }
    void TearDown() override { trace::close(); }
    test_core::TempDir tmp_{"zm-trace"};
    fs::path dir_;
};

TEST(TraceReadable, PrintableTextAsItIsEverythingElseEscaped) {
    // Backslash and quote are escaped as well, so shown text cannot be mistaken for an escape or
    // for the end of a quoted record. The last case states its length, 6, because its second byte
    // is a NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"Zelko - Marva", "Zelko - Marva"},
        {"\x1b[2J\x1b[1;1H", "\\e[2J\\e[1;1H"},
        {"\n\r\t\a\b", "\\n\\r\\t\\a\\b"},
        {"a\\b\"c", "a\\\\b\\\"c"},
        {std::string("\xB0\x00\x7F\x1F ~", 6), "\\xB0\\x00\\x7F\\x1F ~"},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(trace::readable(u8(bytes), bytes.size()), shown) << shown;
    }
}

TEST_F(TraceTest, OnlyARegularFileIsOpenedAndAppendedToOwnerOnly) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir_ / "directory");
    struct Case {
        const char* name;
        fs::path path;
        const char* reason;
    };
    const Case refused[] = {
        {"a FIFO nobody reads (opening it would block)", fifo, "not a regular file"},
        {"a directory", dir_ / "directory", "not a regular file"},
        {"a device", "/dev/null", "not a regular file"},
        {"a missing directory", dir_ / "missing" / "zm.trace", "No such file or directory"},
    };
    for (const Case& c : refused) {
        std::string reason;
        EXPECT_FALSE(trace::open(c.path.string(), &reason)) << c.name;
        // A refused path must leave tracing switched off, not half open.
        EXPECT_FALSE(trace::on()) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // An empty path is refused as well, here without a place for the reason.
    EXPECT_FALSE(trace::open(""));
    EXPECT_FALSE(trace::on());

    // A new file is the owner's only; an existing one (here through a link the sysop made) is
    // appended to.
    const fs::path file = dir_ / "zm.trace";
    ASSERT_TRUE(trace::open(file.string(), nullptr, "zm"));
    EXPECT_TRUE(trace::on());
    trace::close();
    EXPECT_FALSE(trace::on());
    // The mask drops the set-id and sticky bits, so only read and write for the owner may remain,
    // which is 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(file, dir_ / "link");
    // No name is given this time, so the open record falls back on the program's file name.
    ASSERT_TRUE(trace::open((dir_ / "link").string()));
    trace::note("end", "second run");
    trace::close();
    const std::string text = records(file);
    // The first record names the program: as the door names itself, else by its file name.
    EXPECT_EQ(text.find("open   zm, process "), 0u) << text;
    // The leading \n ties the match to the start of a later record and so shows that the second
    // run was appended after the first.
    EXPECT_NE(text.find("\nopen   " + std::string(program_invocation_short_name) + ", process "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nend    second run\n"), std::string::npos) << text;
}

TEST_F(TraceTest, OutputGathersIntoRecordsCutAtLineEnds) {
    const fs::path file = dir_ / "zm.trace";
    ASSERT_TRUE(trace::open(file.string(), nullptr, "zm"));
    const std::string screen = "\x1b[2J\n\rmenu\n\rQ)uit";
    // The first six bytes are the escape sequence \e[2J and the \n\r after it. The next call adds
    // the rest, which is cut after "menu\n\r", leaving "Q)uit" gathered until something else is
    // written.
    trace::caller_out(u8(screen), 6);
    trace::caller_out(u8(screen) + 6, screen.size() - 6);
    trace::caller_in(u8(std::string("q")), 1);  // writes the gathered output first
    trace::caller_out(u8(std::string("x\n")), 2);
    // Writes "x\n" now, before the note.
    trace::flush();
    // The line break inside the note must come out escaped, or one record would spread over two
    // lines.
    trace::note("line", "two\nlines");
    trace::close();
    // The first record is left out because it holds the process number, which differs from run to
    // run.
    EXPECT_EQ(records(file).substr(records(file).find('\n') + 1),
              "out    \"\\e[2J\\n\\r\"\n"
              "out    \"menu\\n\\r\"\n"
              "out    \"Q)uit\"\n"
              "in     \"q\"\n"
              "out    \"x\\n\"\n"
              "line   two\\nlines\n");
}

// Adds a trace file and the far end of a socket pair to the line fixture, so a test can play the
// caller and then compare the wire with the records.
class TracedLine : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        ASSERT_TRUE(tmp_);
        dir_ = tmp_.path();
    }
    void TearDown() override {
        // The line is taken down first, while the trace and any peer socket are still open.
        LineTest::TearDown();
        trace::close();
        if (peer_ >= 0) ::close(peer_);
    }
    test_core::TempDir tmp_{"zm-trace"};
    fs::path dir_;
    int peer_ = -1;
};

TEST_F(TracedLine, CallerBytesAreTracedAsTheKitSeesThem) {
    const fs::path file = dir_ / "zm.trace";
    ASSERT_TRUE(trace::open(file.string(), nullptr, "zm"));
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    peer_ = sv[0];
    // The line gets the other socket by its descriptor number; the test itself closes only its own
    // end.
    open_line("fd:" + std::to_string(sv[1]) + ",telnet,utf8");

    const std::string sent = "\xC4";  // a frame glyph: three bytes of UTF-8 on the wire
    serial::send_block(0, u8(sent), sent.size());
    serial::status(0);
    // Six bytes are telnet's WILL ECHO and WILL SUPPRESS-GO-AHEAD, three bytes each; the other
    // three are the UTF-8 form of U+2500, which code page 437 has at 0xC4.
    EXPECT_EQ(read_peer(peer_, 6 + 3), "\xFF\xFB\x01\xFF\xFB\x03\u2500");  // after telnet's offers
    // A telnet command, then UTF-8 for code page 437's 130, then a key.
    write_peer(peer_, "\xFF\xF1\u00E9Q");
    // Five bytes went out, but the two of the telnet command vanish and the two of the accented
    // letter become one, so two arrive.
    EXPECT_EQ(receive_bytes(2), "\x82Q");
    ::close(peer_);
    // Keeps TearDown from closing the same descriptor number a second time.
    peer_ = -1;
    // The loss has to be noticed before DTR is dropped, since the order of the records is checked
    // below.
    EXPECT_TRUE(testing_support::await_carrier_loss());
    serial::set_dtr(0, false);
    serial::release(0);
    trace::close();

    const std::string text = records(file);
    EXPECT_NE(text.find("line   opened DOOR_LINE \"fd:"), std::string::npos) << text;
    // The record has the single code page byte, not the three sent on the wire.
    EXPECT_NE(text.find("\nout    \"\\xC4\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nin     \"\\x82Q\"\n"), std::string::npos) << text;
    const size_t lost = text.find("\nline   carrier lost\n");
    const size_t dtr = text.find("\nline   DTR dropped: hanging up\n");
    const size_t released = text.find("\nline   released\n");
    EXPECT_NE(lost, std::string::npos) << text;
    EXPECT_LT(lost, dtr) << text;
    EXPECT_LT(dtr, released) << text;
    // npos is the largest size_t, so a missing last record would pass the comparison before this
    // one; it needs its own check.
    EXPECT_NE(released, std::string::npos) << text;
}

TEST_F(TraceTest, AFileFoundIsCountedNotCopied) {
    const fs::path file = dir_ / "zm.trace";
    const fs::path drop = dir_ / "DOOR.SYS";
    {
        std::ofstream out(drop, std::ios::binary);
        // Five lines end in \r\n and the sixth has no end, yet it is counted: the record must say
        // 6.
        out << "COM1:\r\n38400\r\n8\r\n1\r\nSECRETPW\r\nlast line without end";
    }
    ASSERT_TRUE(trace::open(file.string()));
    std::FILE* f = std::fopen(drop.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // Counting reads through the caller's open stream, which the caller still uses and closes
    // afterwards.
    trace::found_file("door.sys", drop.string(), f);
    char first[16] = {};
    ASSERT_NE(std::fgets(first, sizeof first, f), nullptr);  // rewound for the reader
    std::fclose(f);
    trace::close();
    EXPECT_STREQ(first, "COM1:\r\n");
    const std::string text = records(file);
    EXPECT_NE(text.find("\ndrop   found door.sys at " + drop.string() + " (6 lines)\n"), std::string::npos)
        << text;
    // The record may name the file and its line count but must not repeat any of its content; the
    // fifth line stands for the rest.
    EXPECT_EQ(text.find("SECRETPW"), std::string::npos) << text;
}

}  // namespace
