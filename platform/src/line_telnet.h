// The telnet line option, over libtelnet: commands stripped from what the caller sends, byte 255
// doubled in what the kit sends, negotiation answered (the door echoes and suppresses go-ahead;
// binary transmission is accepted both ways; every other option is refused). A caller that starts
// sending compressed data (COMPRESS2), which the door never offers, is not inflated: what follows
// is read as plain telnet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct telnet_t;

namespace platform::serial {

class TelnetCodec {
  public:
    TelnetCodec();
    ~TelnetCodec();
    TelnetCodec(const TelnetCodec&) = delete;
    TelnetCodec& operator=(const TelnetCodec&) = delete;

    // The door's own offers at the start of a call (WILL ECHO, WILL SUPPRESS-GO-AHEAD), into wire.
    void start(std::string& wire);
    // Data the kit sends, escaped for the wire.
    void encode(const uint8_t* bytes, size_t size, std::string& wire);
    // Bytes from the wire: the caller's data into data; answers to negotiation into wire.
    // A telnet line end (CR NUL, CR LF) arrives as CR alone unless the caller sends binary.
    void decode(const uint8_t* bytes, size_t size, std::string& data, std::string& wire);

    // Called by libtelnet's event handler.
    void on_data(const char* bytes, size_t size);
    void on_send(const char* bytes, size_t size);
    void on_will(uint8_t option, bool on);
    void on_compress(bool on);

  private:
    struct Free {
        void operator()(telnet_t* t) const;
    };
    std::unique_ptr<telnet_t, Free> telnet_;
    std::string* data_ = nullptr;  // targets of the current call
    std::string* wire_ = nullptr;
    bool binary_in_ = false;  // the caller sends binary: line ends are not folded
    bool after_cr_ = false;
    bool compress_started_ = false;  // the library began to inflate the caller's bytes
};

}  // namespace platform::serial
