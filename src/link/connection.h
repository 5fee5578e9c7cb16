#pragma once
// One K-line connection to the ECU: the port, the line-speed text, the identification record
// and the live-data sizes. Everything here is per connection, so two connections (or two tests)
// never share state. Operations return 0 for success and 1 for failure; nothing throws and
// nothing is shown.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/link_health.h"
#include "link/message.h"
#include "link/timed_read.h"
#include "serial/serial_port.h"

namespace cs::link {

// Result of opening a connection.
enum ConnectResult : int { kNoEcu = 0, kConnected = 1, kEmptyEcu = 2 };

constexpr uint32_t kBaudSlow = 10400;
constexpr uint32_t kBaudFast = 57600;
constexpr int kLiveEntries = 16;
constexpr size_t kMaxWriteBytes = 54;  // 3D 00 A2 A1 A0 n + data must fit the 60 data bytes
constexpr size_t kMaxReadBytes = 59;   // 63 + data must fit the 60 data bytes
constexpr size_t kPieceBytes = 32;     // piecewise reads and writes
// A request whose answer went missing or arrived corrupt is sent again up to this many times
// when sending it twice cannot change what the ECU ends up doing: reads, and writes of the
// same bytes to the same address. ISO 14230-2 lets a tester repeat such a request; without it
// one lost answer in a few hundred drops a connection or fails an upload.
constexpr int kRequestRepeats = 2;

// Whether a service may be sent again after a lost or corrupt answer. A negative or
// unexpected answer is an answer and is never repeated.
enum class Repeat { Never, WhenLost };

struct Identification {
    std::string ecuId;     // "%02X.%02X.%02X.%02X.%02X"
    std::string software;  // "%02X.%02X.%02X"
    uint8_t type = 0;      // first byte of the software version: the ECU model
};

using PortOpener = std::function<std::unique_ptr<serial::SerialPort>(const std::string& device)>;

// Sleeps and busy-waits of the set-up; tests may replace them to run without real waiting.
struct LinkTiming {
    std::function<void(std::chrono::microseconds)> sleep;  // plain sleep
    std::function<void(std::chrono::microseconds)> delay;  // busy-wait of the break pattern
};
LinkTiming realTiming();

class Connection {
  public:
    explicit Connection(PortOpener opener, LinkTiming timing = realTiming());
    ~Connection();

    // --- message layer ------------------------------------------------------------
    // Opens the device (platform path or anything the opener understands); false is the
    // invalid handle.
    [[nodiscard]] bool openPort(const std::string& device);
    // Takes an already open port (in-process simulator, tests) and configures it as openPort.
    [[nodiscard]] bool adoptPort(std::unique_ptr<serial::SerialPort> port);
    void closePort();
    bool portOpen() const { return port_ != nullptr; }
    serial::SerialPort* port() { return port_.get(); }
    bool setTimeoutProfile(int profile);
    bool setLineSpeed(uint32_t baud);
    // Sends the request in msg and leaves the response in msg; 0 or 1.
    [[nodiscard]] int exchange(Message& msg, size_t maxResponse);
    bool breakOn();
    bool breakOff();
    bool purge();
    const std::string& speedText() const { return speedText_; }

    // --- services -----------------------------------------------------------------
    [[nodiscard]] int openConnection(
        const std::string& device);  // ConnectResult; port open only on 1
    [[nodiscard]] int connect();
    [[nodiscard]] int wakeUp();
    void changeLineSpeed();
    // nullptr on failure; the record keeps its previous contents then.
    const Identification* readIdentification();
    const Identification& identification() const { return ident_; }
    [[nodiscard]] int clearLiveData();
    [[nodiscard]] int defineLiveEntry(int position, uint8_t size, uint32_t address);
    [[nodiscard]] int readLiveData(std::array<uint32_t, kLiveEntries>& values);
    const std::array<uint8_t, kLiveEntries>& liveSizes() const { return liveSizes_; }
    void resetLiveSizes() { liveSizes_.fill(0); }
    [[nodiscard]] int writeMemory(uint32_t address, const uint8_t* bytes, size_t count);
    [[nodiscard]] int writeMemoryPieces(uint32_t address, const uint8_t* bytes, size_t count);
    [[nodiscard]] int readMemory(uint32_t address, uint8_t* buffer, size_t count);
    [[nodiscard]] int readMemoryPieces(uint32_t address, uint8_t* buffer, size_t count);
    void endConnection();

    // Sends a request built from data bytes; 0 when the exchange worked and the response
    // identifier is `positive`. The response stays in lastResponse().
    [[nodiscard]] int request(std::initializer_list<uint8_t> data, size_t maxResponse,
                              uint8_t positive, Repeat repeat = Repeat::Never);
    [[nodiscard]] int request(const uint8_t* data, size_t len, size_t maxResponse, uint8_t positive,
                              Repeat repeat = Repeat::Never);
    const Message& lastResponse() const { return response_; }

    // Exchanges, retries and reconnections of this connection; readable from any thread.
    const LinkHealth& health() const { return health_; }

  private:
    void setSpeed(uint32_t baud);
    int exchangeFrames(Message& msg, size_t maxResponse);

    PortOpener opener_;
    LinkTiming timing_;
    std::unique_ptr<serial::SerialPort> port_;
    const ReadTimeouts* timeouts_ = nullptr;
    std::string speedText_ = "0k";
    Identification ident_;
    std::array<uint8_t, kLiveEntries> liveSizes_{};
    Message response_;
    LinkHealth health_;
};

}  // namespace cs::link
