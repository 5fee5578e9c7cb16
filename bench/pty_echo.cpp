/*
 * Measures single-byte round trips through a pseudo-terminal pair. ptyEchoFigure opens the pair
 * and puts both ends into raw mode at 57600. It then forks a child that echoes everything arriving
 * on the master side, and writes bytes one at a time on the slave side, waiting up to a second for
 * each to come back. Trips that fail, time out or return the wrong byte count as lost. The child
 * is killed and reaped before the kept times are sorted and reported as percentiles, both printed
 * and returned as JSON.
 */
#include "pty_echo.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "serial/serial_port.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The child echoes every byte it reads on the master side until it is killed.
[[noreturn]] void echoForever(int master) {
    unsigned char buffer[64];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // A read of zero or an error ends the child through _exit, which skips the stdio flushing
        // it inherited from the parent.
        if (n <= 0) _exit(0);
        if (::write(master, buffer, static_cast<size_t>(n)) != n) _exit(0);
    }
}

// One byte out and back; a negative time when the echo did not come within a second.
double roundTripMs(int fd, unsigned char byte) {
    const auto t0 = Clock::now();
    if (::write(fd, &byte, 1) != 1) return -1;
    pollfd p{fd, POLLIN, 0};
    // A result of 0 (timeout after 1000 ms) or -1 (error) counts as a lost trip.
    if (::poll(&p, 1, 1000) != 1) return -1;
    unsigned char back = 0;
    // A late echo from an earlier trip that timed out would arrive here, fail to match, and count
    // as lost.
    if (::read(fd, &back, 1) != 1 || back != byte) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(const std::vector<double>& sorted, double p) {
    // Nearest rank with rounding: with 1000 times, p99 gives 0.99·999 + 0.5 = 989.51, which
    // truncates to index 989.
    const size_t at = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

nlohmann::json ptyEchoFigure(int roundTrips) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {{"error", "openpty"}};
    if (!cs::serial::configureRawLine(master, 57600) ||
        !cs::serial::configureRawLine(slave, 57600)) {
        ::close(master);
        ::close(slave);
        return {{"error", "raw mode"}};
    }
    const pid_t child = ::fork();
    // The child keeps only the master side and never returns.
    if (child == 0) {
        ::close(slave);
        echoForever(master);
    }
    ::close(master);
    std::vector<double> times;
    long lost = 0;
    for (int i = 0; i < roundTrips; ++i) {
        // The byte sent cycles through 0 to 255.
        const double ms = roundTripMs(slave, static_cast<unsigned char>(i));
        if (ms < 0)
            ++lost;
        else
            times.push_back(ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(slave);
    if (times.empty()) return {{"error", "no echo"}};
    std::sort(times.begin(), times.end());
    nlohmann::json out = {
        {"round_trips", roundTrips},           {"lost", lost},
        {"median_ms", percentile(times, 0.5)}, {"p99_ms", percentile(times, 0.99)},
        {"p999_ms", percentile(times, 0.999)}, {"max_ms", times.back()}};
    std::printf(
        "pty echo: median %.3f ms, p99 %.3f ms, p999 %.3f ms, max %.3f ms (%d round "
        "trips, %ld lost)\n",
        out["median_ms"].get<double>(), out["p99_ms"].get<double>(), out["p999_ms"].get<double>(),
        times.back(), roundTrips, lost);
    return out;
}

}  // namespace bench
