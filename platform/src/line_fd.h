// Line backends over file descriptors: the program's standard input and output, an inherited
// descriptor, a socket the door connects, and (line_device.cpp) a serial device or pseudo-terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/serial.h"

namespace platform::serial {

// A descriptor closed when it goes out of scope.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    int get() const { return fd_; }
    int release();
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// The carrier of a descriptor line is up until end of input, a hang-up, an error or a failed send.
class FdLine : public Backend {
  public:
    // How dropping DTR hangs up this line.
    enum class HangUp {
        Shutdown,    // a socket: shutdown() both ways
        Close,       // our own reference is closed
        NullStdout,  // standard output is replaced by /dev/null (closing it for the peer)
    };
    FdLine(int in_fd, int out_fd, HangUp hang_up, UniqueFd owned = UniqueFd());
    ~FdLine() override;

    long write_some(const uint8_t* bytes, size_t size, int timeout_ms) override;
    long read_some(uint8_t* bytes, size_t size) override;
    bool carrier() override { return alive_; }
    void drop_dtr() override;
    int descriptor() const override { return alive_ ? in_fd_ : -1; }
    bool carrier_loss_wakes() const override { return true; }

    // A terminal on standard input is put in raw mode for the call and put back afterwards.
    void make_raw_terminal();

  protected:
    void lost() { alive_ = false; }
    void close_line();

    int in_fd_;
    int out_fd_;
    bool alive_ = true;

  private:
    // One write that does not wait; -1 with errno EAGAIN when the line has no room.
    ssize_t write_now(const uint8_t* bytes, size_t size);

    HangUp hang_up_;
    UniqueFd owned_;
    bool in_socket_;
    bool out_socket_;
    bool in_nonblock_;
    bool out_nonblock_;
    std::optional<termios> saved_terminal_;
};

std::unique_ptr<Backend> open_stdio_line(std::string* error);
std::unique_ptr<Backend> open_fd_line(int fd, std::string* error);
std::unique_ptr<Backend> open_tcp_line(const std::string& host, const std::string& port, std::string* error);
std::unique_ptr<Backend> open_unix_line(const std::string& path, std::string* error);
std::unique_ptr<Backend> open_device_line(const std::string& path, bool clocal, std::string* error);

}  // namespace platform::serial
