// The telnet line option over libtelnet.
#include "line_telnet.h"

#include <libtelnet.h>

namespace platform::serial {
namespace {

// What the door agrees to: it echoes and suppresses go-ahead; binary both ways when asked.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void on_event(telnet_t*, telnet_event_t* event, void* user) {
    auto* codec = static_cast<TelnetCodec*>(user);
    switch (event->type) {
        case TELNET_EV_DATA:
            codec->on_data(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_SEND:
            codec->on_send(event->data.buffer, event->data.size);
            break;
        case TELNET_EV_WILL:
        case TELNET_EV_WONT:
            codec->on_will(event->neg.telopt, event->type == TELNET_EV_WILL);
            break;
        case TELNET_EV_COMPRESS:
            codec->on_compress(event->compress.state != 0);
            break;
        default:
            break;  // other commands, subnegotiations and protocol errors are dropped
    }
}

}  // namespace

void TelnetCodec::Free::operator()(telnet_t* t) const {
    telnet_free(t);
}

TelnetCodec::TelnetCodec() : telnet_(telnet_init(kOptions, on_event, 0, this)) {}

TelnetCodec::~TelnetCodec() = default;

void TelnetCodec::start(std::string& wire) {
    if (!telnet_) return;
    wire_ = &wire;
    telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
    wire_ = nullptr;
}

void TelnetCodec::encode(const uint8_t* bytes, size_t size, std::string& wire) {
    if (!telnet_ || size == 0) return;
    wire_ = &wire;
    telnet_send(telnet_.get(), reinterpret_cast<const char*>(bytes), size);
    wire_ = nullptr;
}

void TelnetCodec::decode(const uint8_t* bytes, size_t size, std::string& data, std::string& wire) {
    if (!telnet_ || size == 0) return;
    data_ = &data;
    wire_ = &wire;
    // The library inflates the caller's bytes once a subnegotiation of COMPRESS2 ends, without
    // asking. Fed a byte at a time, nothing is inflated before a start is seen here; the parser
    // is then begun afresh, so the next bytes are read as plain telnet however the input is cut.
    for (size_t i = 0; i < size; ++i) {
        telnet_recv(telnet_.get(), reinterpret_cast<const char*>(bytes + i), 1);
        if (compress_started_) {
            compress_started_ = false;
            telnet_.reset(telnet_init(kOptions, on_event, 0, this));
            if (!telnet_) break;
        }
    }
    data_ = nullptr;
    wire_ = nullptr;
}

void TelnetCodec::on_data(const char* bytes, size_t size) {
    if (!data_) return;
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        const bool line_end_tail = after_cr_ && (c == '\0' || c == '\n');
        after_cr_ = !binary_in_ && c == '\r';
        if (line_end_tail && !binary_in_) continue;
        data_->push_back(c);
    }
}

void TelnetCodec::on_send(const char* bytes, size_t size) {
    if (wire_) wire_->append(bytes, size);
}

void TelnetCodec::on_will(uint8_t option, bool on) {
    if (option == TELNET_TELOPT_BINARY) binary_in_ = on;
}

void TelnetCodec::on_compress(bool on) {
    if (on) compress_started_ = true;
}

}  // namespace platform::serial
