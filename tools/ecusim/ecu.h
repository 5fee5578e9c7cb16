#pragma once
// The virtual ECU: a byte-level model of the kit's ECU on the K-line. It echoes every byte,
// assembles request frames, and answers them through a chain of service handlers (the
// application services of the main program, the loader's programming services, ...).
// Transports (the in-process SimPort and the pseudo-terminal server) feed it bytes and send
// what it queues.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ecusim {

using Clock = std::chrono::steady_clock;

// Frame constants of the K-line format byte.
constexpr uint8_t kAddressBit = 0x80;  // format byte: header with target and source
constexpr uint8_t kLengthMask = 0x3F;  // format byte: number of data bytes
constexpr uint8_t kEcuAddress = 0x79;
constexpr uint8_t kTesterAddress = 0xF1;
constexpr uint32_t kMemorySize = 1u << 24;  // 24-bit address space

struct Request {
    uint8_t target = 0;
    uint8_t source = 0;
    std::vector<uint8_t> data;  // data[0] is the service identifier
};

// What a handler answers: response data (without header), or nothing at all.
struct Reply {
    std::vector<uint8_t> data;
    bool silent = false;                // send no answer
    std::optional<uint32_t> baudAfter;  // switch line speed once the answer is sent
};

enum class Session { Asleep, Communicating, Diagnostic };

// Faults injected into answers. Rates are per request, 0..1.
struct Faults {
    double noAnswer = 0;
    double badChecksum = 0;
    double badEcho = 0;
    double negative = 0;       // answer 7F <sid> 22 instead of the positive answer
    int disconnectAfter = -1;  // stop answering (and echoing) after this many requests
    int latencyMs = 0;         // added before every answer
    // Chance per block of received bytes that the line stalls for stallMs: echo and answers
    // are held back as a busy machine's pseudo-terminal holds them.
    double stall = 0;
    int stallMs = 60;
};

class Ecu;

class ServiceHandler {
  public:
    virtual ~ServiceHandler() = default;
    // Returns true when the request was for this handler and reply is filled.
    virtual bool handle(Ecu& ecu, const Request& request, Reply& reply) = 0;
};

struct EcuConfig {
    uint8_t address = kEcuAddress;
    std::array<uint8_t, 3> software{0x93, 0x04, 0x13};  // type byte is software[0]
    std::array<uint8_t, 5> ecuId{0x01, 0x23, 0x45, 0x67, 0x89};
    bool versionAtSecondPosition = false;  // identification with 0xFF at R[28]
    bool empty = false;                    // no application software: answers 21 80
    bool startInDiagnostic = false;        // still in diagnostic mode (no wake-up needed)
    uint32_t startBaud = 10400;
    bool refuseSpeedChange = false;
    bool startCommNegative = false;  // answer 81 with 7F 81 11
    Faults faults;
    uint32_t seed = 1;
};

class Ecu {
  public:
    // memory: the 16 MB to start from, all zero; empty: a new one. Taking a buffer spares the
    // fuzzer a fresh 16 MB per input.
    explicit Ecu(EcuConfig config = {}, std::vector<uint8_t> memory = {});
    ~Ecu();

    // --- transport side ---------------------------------------------------------------
    // Bytes from the tester at the current line speed. Echo and answers are queued.
    void receive(const uint8_t* data, size_t size);
    // The tester's line speed as the transport sees it; a frame sent at another speed than
    // the ECU listens at is garbage to the ECU.
    void setTesterBaud(uint32_t baud);
    void breakCondition(bool on);
    // Bytes for the tester, each block not to be sent before its time, at the given speed.
    struct Chunk {
        Clock::time_point notBefore;
        uint32_t baud;
        std::vector<uint8_t> bytes;
    };
    std::vector<Chunk> takeOutput();
    bool hasOutput() const;
    uint32_t baud() const;

    // --- handlers and state -----------------------------------------------------------
    void addHandler(std::unique_ptr<ServiceHandler> handler);
    EcuConfig& config() { return config_; }
    const EcuConfig& config() const { return config_; }
    Session session() const { return session_; }
    void setSession(Session s) { session_ = s; }
    std::vector<uint8_t>& memory() { return memory_; }
    uint8_t read8(uint32_t address) const;
    void write(uint32_t address, const uint8_t* data, size_t size);
    // Every accepted memory write, in order, for assertions.
    struct WriteRecord {
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    std::vector<WriteRecord> writeLog() const;
    int requestCount() const { return requests_; }
    // Called when a frame has been answered (after queuing); the engine model ticks on it.
    std::function<void()> onRequest;
    std::mt19937& rng() { return rng_; }
    mutable std::recursive_mutex mutex;  // held while handling; tests read state under it

  private:
    void handleFrame(const std::vector<uint8_t>& frame);
    void queueBytes(std::vector<uint8_t> bytes, Clock::time_point notBefore, uint32_t baud);
    bool disconnected() const;
    void queueAnswer(const Request& request, Reply reply);
    bool chance(double rate);

    EcuConfig config_;
    Session session_ = Session::Asleep;
    uint32_t baud_ = 10400;
    uint32_t testerBaud_ = 10400;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> pending_;  // bytes of the frame being received
    std::deque<Chunk> output_;
    Clock::time_point lastByte_{};
    Clock::time_point stalledUntil_{};
    std::vector<std::unique_ptr<ServiceHandler>> handlers_;
    std::vector<WriteRecord> writes_;
    int requests_ = 0;
    std::mt19937 rng_;
};

// Builds a K-line frame: format byte, target, source, data, checksum.
std::vector<uint8_t> buildFrame(uint8_t target, uint8_t source, const std::vector<uint8_t>& data);

}  // namespace ecusim
