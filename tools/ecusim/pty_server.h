#pragma once
// Serves the virtual ECU on a pseudo-terminal: the tool opens the slave side like a real
// cable. The line speed the tool sets on its side is read back from the master, so the ECU
// follows speed changes; a break is not visible through a pseudo-terminal.
#include <atomic>
#include <memory>
#include <string>

#include "ecusim/ecu.h"

namespace ecusim {

class PtyServer {
  public:
    PtyServer(std::shared_ptr<Ecu> ecu, bool byteTiming);
    ~PtyServer();
    // Creates the pseudo-terminal; returns the slave's path, empty on failure.
    std::string open();
    // Serves until stop becomes true.
    void run(const std::atomic<bool>& stop);
    // Every byte block in and out on standard error, with a time in microseconds.
    void setTrace(bool on) { trace_ = on; }

  private:
    uint32_t testerBaud() const;
    void sendDue();
    void traceBytes(const char* what, const uint8_t* bytes, size_t size) const;

    std::shared_ptr<Ecu> ecu_;
    bool byteTiming_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees a hang-up between tool sessions
    struct Pending {
        Clock::time_point at;
        uint8_t byte;
        uint32_t baud;
    };
    std::vector<Pending> outgoing_;
    Clock::time_point lineFree_{};
    bool trace_ = false;
};

}  // namespace ecusim
