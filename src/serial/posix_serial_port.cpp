// POSIX backend of SerialPort: real ttys (USB K-line cables) and pseudo-terminals.
//
// termios2 is used directly (not <termios.h>) so that any baud rate, 10400 among them, can be
// set through BOTHER.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "serial/port_opening.h"
#include "serial/serial_port.h"

namespace cs::serial {
namespace {

constexpr uint32_t kOpenBaud = 10400;  // the K-line starts at 10400 baud on every open

timespec toTimespec(Clock::duration d) {
    if (d < Clock::duration::zero()) d = Clock::duration::zero();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

class PosixSerialPort : public SerialPort {
  public:
    explicit PosixSerialPort(int fd) : fd_(fd) {}
    ~PosixSerialPort() override { close(); }

    bool configureRaw(uint32_t baud) {
        if (!configureRawLine(fd_, baud)) return false;
        baud_ = baud;
        return true;
    }

    // USB serial adapters buffer received bytes for up to 16 ms unless told otherwise; the
    // request/response timing of the K-line needs them delivered at once. Not every driver
    // knows the flag, so a refusal is fine.
    void requestLowLatency() {
        serial_struct ss{};
        if (ioctl(fd_, TIOCGSERIAL, &ss) == 0) {
            ss.flags |= ASYNC_LOW_LATENCY;
            ioctl(fd_, TIOCSSERIAL, &ss);
        }
    }

    bool setBaud(uint32_t baud) override {
        termios2 tio{};
        if (fd_ < 0 || ioctl(fd_, TCGETS2, &tio) != 0) return false;
        tio.c_cflag &= ~CBAUD;
        tio.c_cflag |= BOTHER;
        tio.c_ispeed = tio.c_ospeed = baud;
        if (ioctl(fd_, TCSETS2, &tio) != 0) return false;
        baud_ = baud;
        return true;
    }
    uint32_t baud() const override { return baud_; }

    bool purge() override { return fd_ >= 0 && ioctl(fd_, TCFLSH, TCIOFLUSH) == 0; }
    // Only the input queue: flushing the output of a pseudo-terminal's slave also flushes
    // the master's input, and a request written right after such a flush can then sit
    // unseen until the next write.
    bool discardInput() override { return fd_ >= 0 && ioctl(fd_, TCFLSH, TCIFLUSH) == 0; }

    bool setBreak(bool on) override {
        return fd_ >= 0 && ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0;
    }

    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) override {
        if (fd_ < 0) return false;
        const auto deadline = Clock::now() + timeout;
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (!waitFor(POLLOUT, deadline)) return false;
        }
        return true;
    }

    long readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) override {
        if (fd_ < 0) return -1;
        for (;;) {
            ssize_t n = ::read(fd_, buffer, max);
            if (n > 0) return n;
            if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
            if (n == 0 && hungUp_) return -1;
            if (Clock::now() >= deadline) return 0;
            if (!waitFor(POLLIN, deadline)) return hungUp_ ? -1 : 0;
        }
    }

    void close() override {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool isOpen() const override { return fd_ >= 0; }

  private:
    // Waits until the descriptor is ready for `events` or the deadline passes.
    bool waitFor(short events, Clock::time_point deadline) {
        for (;;) {
            pollfd p{fd_, events, 0};
            timespec ts = toTimespec(deadline - Clock::now());
            int r = ppoll(&p, 1, &ts, nullptr);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                hungUp_ = true;
                return (p.revents & events) != 0;
            }
            return true;
        }
    }

    int fd_ = -1;
    uint32_t baud_ = kOpenBaud;
    bool hungUp_ = false;
};

}  // namespace

bool configureRawLine(int fd, uint32_t baud) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD);
    tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER;
    tio.c_ispeed = tio.c_ospeed = baud;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

PortOpening openPosixPortDetailed(const std::string& devicePath) {
    PortOpening out;
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.failure = openFailure(errno);
        return out;
    }
    // Exclusive use: TIOCEXCL keeps other openers out (except root), the advisory lock keeps
    // out every program that asks for it, root included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        out.failure = openFailure(errno);
        ::close(fd);
        return out;
    }
    auto port = std::make_unique<PosixSerialPort>(fd);
    if (!port->configureRaw(kOpenBaud)) {
        out.failure = openFailure(errno);
        return out;
    }
    port->requestLowLatency();
    out.port = std::move(port);
    return out;
}

std::unique_ptr<SerialPort> openPosixPort(const std::string& devicePath) {
    return openPosixPortDetailed(devicePath).port;
}

PortOpening openPortDetailed(const std::string& devicePath) {
    return openPosixPortDetailed(devicePath);
}

std::unique_ptr<SerialPort> openPort(const std::string& devicePath) {
    return openPosixPortDetailed(devicePath).port;
}

}  // namespace cs::serial
