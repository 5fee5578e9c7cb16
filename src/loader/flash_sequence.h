#pragma once
// The programming sequence: read the image, open the port, wake the ECU, identify it, unlock
// it, erase, switch to high speed, write the image in chunks, run the self check, write the
// historic-zone record, and stop communication. Every step is reported on the memo.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/code_block_tree.h"
#include "loader/loader_sink.h"
#include "loader/loader_texts.h"
#include "loader/sleeper.h"
#include "serial/serial_port.h"

namespace cs::loader {

// Result codes handed to the completion callback.
enum FlashResult : int {
    kProgrammed = 0,
    kImageNotOpened = 1,
    kNoCommunication = 2,
    kSelfCheckFailed = 3,
    kWriteFailed = 4,  // too many transmission errors, or a chunk the ECU never accepted
    kImageWithoutData = 5,
    kEraseFailed = 6,
    kSecurityFailed = 7,
    kIdentificationFailed = 8,
    kImageHasErrors = 9,  // checksum errors in the file: nothing is sent to the ECU
};

constexpr uint8_t kEcuAddressVkb = 0x79;
constexpr uint8_t kEcuAddressV8200 = 0x10;

// The fixed key of the security access; the ECU's seed does not enter it.
constexpr std::array<uint8_t, 4> kSecurityKey{0x5A, 0x3C, 0x96, 0xE1};

// Image bytes per write request.
constexpr uint32_t kChunkBytes = 42;
// Transmission errors tolerated over the whole image before writing stops.
constexpr int kMaxTransmissionErrors = 12;

struct FlashJob {
    std::string imagePath;
    std::string portName;  // as the user names it ("COM1"), shown in the memo
    uint8_t ecuAddress = kEcuAddressVkb;
};

using PortOpener = std::function<std::unique_ptr<serial::SerialPort>(const std::string& portName)>;

// The fixed request that writes the historic-zone record after a good self check.
const std::vector<uint8_t>& historicZoneRecord();

class LoaderLink;

class FlashSequence {
  public:
    FlashSequence(FlashJob job, const LoaderTexts& texts, LoaderSink& sink, PortOpener openPort,
                  Sleeper& sleeper);
    ~FlashSequence();

    // Runs once; returns the result code.
    int run();
    // The image as read (null before run or when the file could not be opened).
    const TCodeBlockTree* image() const { return image_.get(); }

  private:
    enum class Step { Continue, Stop, EndConnection };

    Step readImage();
    Step openAndWake();
    Step identify();
    Step showHardwareAndSoftware();
    Step unlock();
    Step erase();
    void switchSpeed();
    Step writeImage();
    Step selfCheck();
    void writeHistoricZone();
    void stopCommunication();
    void endConnection();
    void closePort();

    void memo(TextId id);
    enum class ChunkOutcome { Accepted, Refused, TransmissionError };
    // Writes one chunk and evaluates the answer.
    ChunkOutcome writeChunk(uint32_t address, const uint8_t* bytes, uint32_t length);
    // Polls a routine's status every 250 ms while it answers busy; the final status or nullopt.
    std::optional<uint8_t> pollRoutineStatus(const std::vector<uint8_t>& request, uint8_t routine);

    FlashJob job_;
    const LoaderTexts& texts_;
    LoaderReport report_;
    PortOpener openPort_;
    Sleeper& sleeper_;
    std::unique_ptr<serial::SerialPort> port_;
    std::unique_ptr<LoaderLink> link_;
    std::unique_ptr<TCodeBlockTree> image_;
    int result_ = kProgrammed;
};

}  // namespace cs::loader
