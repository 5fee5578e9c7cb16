#pragma once
// How well the line to the ECU is doing: answered exchanges per second, their round trip, the
// requests sent again and the connections made again. A fitter reads these before he trusts
// the numbers on the screen; a loose plug shows as retries long before the link drops.
// The communication thread records, the window reads: every member is guarded by one mutex,
// and the counts live in one-second buckets so old events age out without any timer.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace cs::link {

using HealthClock = std::function<std::chrono::steady_clock::time_point()>;

struct LinkHealthFigures {
    int exchangesPerSecond = 0;         // answered exchanges in the last whole second
    std::optional<double> roundTripMs;  // their mean round trip; none without exchanges
    int retries = 0;                    // requests sent again in the last minute
    int reconnections = 0;              // connections made again in the last minute
};

class LinkHealth {
  public:
    explicit LinkHealth(HealthClock clock = [] { return std::chrono::steady_clock::now(); });

    void noteExchange(std::chrono::microseconds roundTrip);
    void noteRetry();
    // Every connection made; all but the first one are reconnections.
    void noteConnection();

    LinkHealthFigures figures() const;
    std::chrono::steady_clock::time_point now() const { return clock_(); }

  private:
    // The window the retries and reconnections are counted over, in one-second buckets.
    static constexpr int kWindowSeconds = 60;

    struct Bucket {
        int64_t second = -1;  // whole seconds of the clock this bucket counts; -1 unused
        int exchanges = 0;
        int64_t roundTripUs = 0;
        int retries = 0;
        int reconnections = 0;
    };

    int64_t currentSecond() const;
    Bucket& bucketForNow();

    HealthClock clock_;
    mutable std::mutex mutex_;
    std::array<Bucket, kWindowSeconds> buckets_{};
    bool everConnected_ = false;
};

// "Link: 48 exchanges/s, round trip 9 ms, 0 retries, 0 reconnections in the last minute".
std::string describeLinkHealth(const LinkHealthFigures& figures);

}  // namespace cs::link
