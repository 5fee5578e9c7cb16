/*
 * Serves the ECU on a pseudo-terminal. open() creates the master and slave pair at the ECU's start
 * baud, and the tester uses the slave device. run() reads tester bytes from the master, passes
 * them to the ECU, and queues each answer byte with a due time and the baud it was sent at.
 * sendDue() writes the due bytes whose baud matches the speed the tester currently has set.
 */
#include "ecusim/pty_server.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ecusim/sim_port.h"
#include "serial/serial_port.h"

extern "C" {
int posix_openpt(int flags);
int grantpt(int fd);
int unlockpt(int fd);
int ptsname_r(int fd, char* buf, size_t buflen);
}

namespace ecusim {

PtyServer::PtyServer(std::shared_ptr<Ecu> ecu, bool byteTiming)
    : ecu_(std::move(ecu)), byteTiming_(byteTiming) {}

PtyServer::~PtyServer() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

// Returns an empty string on any failure. Descriptors already opened stay in master_ and slave_,
// and the destructor closes them. Non-blocking mode means read() in run never waits.
std::string PtyServer::open() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return {};
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) return {};
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) return {};
    if (!cs::serial::configureRawLine(slave_, ecu_->config().startBaud) ||
        !cs::serial::configureRawLine(master_, ecu_->config().startBaud))
        return {};
    return name;
}

// TCGETS2 reports any numeric speed, not only the standard rates. A failed call gives 0.
uint32_t PtyServer::testerBaud() const {
    termios2 tio{};
    if (ioctl(master_, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}

// Takes up to 256 due bytes from the front of the queue, stopping at the first byte not yet due.
// Bytes queued at a speed other than the tester's are dropped, as a framing error would lose them.
// All the taken bytes leave the queue; a short write is traced as LOST and is not retried.
void PtyServer::sendDue() {
    const auto now = Clock::now();
    const uint32_t tester = testerBaud();
    size_t n = 0;
    uint8_t buf[256];
    while (n < outgoing_.size() && outgoing_[n].at <= now && n < sizeof buf) {
        buf[n] = outgoing_[n].byte;
        ++n;
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (outgoing_[i].baud == tester) buf[kept++] = buf[i];  // other speeds: framing errors
    if (kept > 0) {
        ssize_t w = ::write(master_, buf, kept);
        if (trace_) traceBytes(w == static_cast<ssize_t>(kept) ? "out" : "LOST", buf, kept);
    }
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<long>(n));
}

// The microsecond count is taken modulo 10^8, so the stamp wraps every 100 s and stays within its
// 10-character column.
void PtyServer::traceBytes(const char* what, const uint8_t* bytes, size_t size) const {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
            .count() %
        100000000;
    std::fprintf(stderr, "%10ld %s", static_cast<long>(us), what);
    for (size_t i = 0; i < size; ++i) std::fprintf(stderr, " %02X", bytes[i]);
    std::fprintf(stderr, "\n");
}

namespace {
// A real ECU answers from its own hardware. On a busy machine the serving thread must not queue
// behind other work, or its delays are counted against the tool it serves. Best effort: where
// the system does not allow it, the thread keeps its priority.
constexpr int kServerPriorityRaise = 5;

// A lower nice value is a higher priority. getpriority can legitimately return -1, so errno is
// what tells a real failure.
void raiseServerPriority() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, tid, current - kServerPriorityRaise);
}
}  // namespace

void PtyServer::run(const std::atomic<bool>& stop) {
    // Bytes are paced by waits of a few hundred microseconds; keep the kernel from adding its
    // default 50 us slack to each.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    raiseServerPriority();
    uint8_t buf[512];
    while (!stop) {
        // When nothing is queued, the loop wakes at least every 50 ms to check the stop flag.
        int timeoutMs = 50;
        if (!outgoing_.empty()) {
            auto wait = outgoing_.front().at - Clock::now();
            timeoutMs = static_cast<int>(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::microseconds>(wait).count() / 1000));
        }
        pollfd p{master_, POLLIN, 0};
        // Sub-millisecond pacing: poll with a timespec.
        timespec ts{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
        // With bytes queued, the wait is recomputed in nanoseconds until the first byte is due,
        // replacing the millisecond value.
        if (!outgoing_.empty()) {
            auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(outgoing_.front().at -
                                                                             Clock::now());
            long ns = std::max<long>(0, static_cast<long>(wait.count()));
            ts = timespec{ns / 1000000000, ns % 1000000000};
        }
        int r = ppoll(&p, 1, &ts, nullptr);
        if (r > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0 && trace_) traceBytes("in ", buf, static_cast<size_t>(n));
            if (n > 0) {
                // The speed is passed to the ECU before the bytes, so it judges them by the speed
                // they arrived at.
                ecu_->setTesterBaud(testerBaud());
                ecu_->receive(buf, static_cast<size_t>(n));
                for (auto& chunk : ecu_->takeOutput()) {
                    // A chunk starts no earlier than its notBefore. With byte timing it also waits
                    // until the previous chunk's last byte has gone, and each byte adds one byte
                    // time, so three bytes are due 1, 2 and 3 byte times after the start.
                    auto at =
                        std::max(chunk.notBefore, byteTiming_ ? lineFree_ : Clock::time_point{});
                    for (uint8_t b : chunk.bytes) {
                        if (byteTiming_) at += byteTime(chunk.baud);
                        outgoing_.push_back({at, b, chunk.baud});
                    }
                    lineFree_ = at;
                }
            }
        }
        // Runs on every pass, after a timeout as well as after input, so queued bytes go out on
        // time.
        sendDue();
    }
}

}  // namespace ecusim
