// The device line backend: a serial port or pseudo-terminal, raw 8N1 through termios. A port with
// modem lines reports carrier from DCD (unless clocal) and hangs up by lowering DTR; a device
// without modem lines (a pseudo-terminal) keeps carrier until a hang-up and hangs up by closing.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line_fd.h"

namespace platform::serial {
namespace {

speed_t speed_of(unsigned baud) {
    switch (baud) {
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

class DeviceLine : public FdLine {
  public:
    DeviceLine(UniqueFd fd, const termios& original, bool clocal, bool modem_lines)
        : FdLine(fd.get(), fd.get(), HangUp::Close, UniqueFd()),
          fd_(std::move(fd)),
          original_(original),
          clocal_(clocal),
          modem_lines_(modem_lines) {}

    ~DeviceLine() override {
        if (fd_.get() >= 0 && restore_) tcsetattr(fd_.get(), TCSANOW, &original_);
    }

    bool carrier() override {
        if (!alive_) return false;
        if (clocal_ || !modem_lines_) return true;
        int lines = 0;
        if (ioctl(fd_.get(), TIOCMGET, &lines) != 0) {
            lost();
            return false;
        }
        return (lines & TIOCM_CAR) != 0;
    }

    // DCD dropping does not make the device readable.
    bool carrier_loss_wakes() const override { return clocal_ || !modem_lines_; }

    void set_speed(unsigned baud) override {
        const speed_t speed = speed_of(baud);
        termios t{};
        if (speed == B0 || !alive_ || tcgetattr(fd_.get(), &t) != 0) return;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd_.get(), TCSADRAIN, &t);
    }

    void drop_dtr() override {
        if (fd_.get() < 0) return;
        if (modem_lines_) {
            const int dtr = TIOCM_DTR;
            if (ioctl(fd_.get(), TIOCMBIC, &dtr) != 0) {
                // No modem-line control: speed 0 lowers DTR; keep it so on release.
                termios t{};
                if (tcgetattr(fd_.get(), &t) == 0) {
                    cfsetispeed(&t, B0);
                    cfsetospeed(&t, B0);
                    tcsetattr(fd_.get(), TCSANOW, &t);
                    restore_ = false;
                }
            }
        } else {
            tcsetattr(fd_.get(), TCSANOW, &original_);
            fd_.reset();  // the peer of a pseudo-terminal sees the hang-up when its last user closes
        }
        lost();
    }

    void discard_input() override {
        if (fd_.get() >= 0) tcflush(fd_.get(), TCIFLUSH);
    }

  private:
    UniqueFd fd_;
    termios original_;
    bool clocal_;
    bool modem_lines_;
    bool restore_ = true;
};

}  // namespace

std::unique_ptr<Backend> open_device_line(const std::string& path, bool clocal, std::string* error) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    termios original{};
    if (tcgetattr(fd.get(), &original) != 0) {
        *error = path + " is not a terminal device";
        return nullptr;
    }
    termios t = original;
    cfmakeraw(&t);
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    t.c_cflag |= CS8 | CREAD;
    if (clocal) t.c_cflag |= CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd.get(), TCSANOW, &t) != 0) {
        *error = "cannot set up " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    int lines = 0;
    const bool modem_lines = ioctl(fd.get(), TIOCMGET, &lines) == 0;
    return std::make_unique<DeviceLine>(std::move(fd), original, clocal, modem_lines);
}

}  // namespace platform::serial
