#pragma once
// Shared pieces of the loader tests: an S-record writer, a recording sink, a sleeper that only
// counts, and a scripted ECU behind the SerialPort interface that answers at once (an
// unanswered request costs no real time-out).
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/loader_frame.h"
#include "loader/loader_sink.h"
#include "loader/sleeper.h"
#include "serial/serial_port.h"

namespace cs::loader::test {

using Bytes = std::vector<uint8_t>;

// One S1/S2/S3 line with a correct checksum (addressBytes 2, 3 or 4), without line end.
std::string srecLine(int addressBytes, uint32_t address, const Bytes& data);
// Writes a file into a fresh temporary folder; returns its path.
std::string writeTempFile(const std::string& name, const std::string& content);
// S1 lines of 16 bytes covering the data from address on.
std::string srecImage(uint32_t address, const Bytes& data, int addressBytes = 2);
Bytes patternBytes(size_t count, uint8_t seed = 1);

class RecordingSink : public LoaderSink {
  public:
    void memoAdd(const std::string& line) override { lines.push_back(line); }
    void memoReplaceLast(const std::string& line) override {
        if (!lines.empty()) lines.pop_back();
        lines.push_back(line);
    }
    void progress(int position, int maximum) override {
        progressLog.push_back({position, maximum});
    }

    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> progressLog;
};

class CountingSleeper : public Sleeper {
  public:
    void sleep(std::chrono::milliseconds d) override {
        total += d;
        waits.push_back(d);
    }
    std::chrono::milliseconds total{0};
    std::vector<std::chrono::milliseconds> waits;
};

// A request as the scripted ECU saw it.
struct SeenRequest {
    Bytes data;
    uint32_t baud;
    uint8_t target;
};

// Answers decide what the ECU sends back for a request's data: response data, or nullopt for
// silence. The default answers are those of a healthy empty ECU.
struct ScriptedEcu {
    using Answer = std::function<std::optional<Bytes>(const Bytes& request)>;
    uint8_t address = 0x79;
    Answer answer;  // consulted first; nullopt from it falls to the defaults
    std::function<bool(const Bytes&)> silent;  // true: no answer at all
    bool echo = true;
    bool refuseTimeouts = false;
    std::vector<SeenRequest> seen;
    std::vector<uint32_t> bauds;
    int breaks = 0;
    bool closed = false;

    static std::optional<Bytes> healthyEmptyEcu(const Bytes& request);
    // Requests whose data start with prefix.
    std::vector<Bytes> requestsStartingWith(const Bytes& prefix) const;
};

class ScriptedPort : public serial::SerialPort {
  public:
    explicit ScriptedPort(std::shared_ptr<ScriptedEcu> ecu) : ecu_(std::move(ecu)) {}
    bool setBaud(uint32_t baud) override {
        baud_ = baud;
        ecu_->bauds.push_back(baud);
        return true;
    }
    uint32_t baud() const override { return baud_; }
    bool acceptTimeouts() override { return !ecu_->refuseTimeouts; }
    bool purge() override {
        incoming_.clear();
        return true;
    }
    bool setBreak(bool on) override {
        if (on) ++ecu_->breaks;
        return true;
    }
    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds) override;
    long readSome(uint8_t* buffer, size_t max, serial::Clock::time_point) override;
    void close() override {
        open_ = false;
        ecu_->closed = true;
    }
    bool isOpen() const override { return open_; }

  private:
    std::shared_ptr<ScriptedEcu> ecu_;
    uint32_t baud_ = 10400;
    bool open_ = true;
    std::deque<uint8_t> incoming_;
};

}  // namespace cs::loader::test
