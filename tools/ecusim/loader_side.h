#pragma once
// The loader's side of the virtual ECU: identification of an empty or programmed ECU, security
// access with the loader's fixed key, erase, the switch to 57600 baud, chunk writes checked
// against their CRC into the ECU's memory, the self check, the historic-zone record and the
// faults a workshop meets (silent chunks, bad statuses, a pulled cable, a refused unlock).
//
// Added before the application services; requests it does not own (start communication,
// diagnostic mode, speed request, 21 80, 21 9A, stop) fall through to them.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ecusim/ecu.h"

namespace ecusim {

// The loader's fixed security key (the seed does not enter it).
constexpr std::array<uint8_t, 4> kLoaderSecurityKey{0x5A, 0x3C, 0x96, 0xE1};

struct LoaderSideConfig {
    // Identification.
    bool blankRecord = false;           // programmed path, but 21 FE gives an all-zero record
    bool refuseIdentification = false;  // 21 FE answered 7F 21 11
    // Security access: refuse this many attempts (-1: all) with this reason (0x35 invalid key,
    // 0x22 conditions not correct); 0 refuses nothing.
    uint8_t securityRefusal = 0;
    int securityRefusals = -1;
    // Erase and self check: busy answers before the final status.
    int eraseBusyPolls = 3;
    uint8_t eraseStatus = 2;
    bool refuseErase = false;  // 31 81 82 F0 5A answered 7F 31 22
    int selfCheckBusyPolls = 3;
    uint8_t selfCheckStatus = 2;   // 2 OK; memory that misses a chunk turns it into 8
    bool refuseSelfCheck = false;  // 31 82 00 answered 7F 31 22
    bool refuseHighSpeed = false;  // 10 96 answered 7F 10 22
    // Chunk faults, by chunk index from 0: [from, from + count); they hold for the repeats of
    // a chunk as well.
    int silentChunkFrom = -1;
    int silentChunkCount = 0;
    int statusChunkFrom = -1;
    int statusChunkCount = 0;
    uint8_t chunkStatus = 4;     // 4 flash error, 0x0A CRC error
    int pullCableAtChunk = -1;   // neither echo nor answer from this chunk on
    uint8_t historicStatus = 2;  // 74 status for a correct historic-zone record
    bool ignoreStop = false;     // no answer to the stop request
};

// Parses one --loader-fault value into the config; false for an unknown or malformed one.
//   silent-chunks:FROM:COUNT   chunk-status:STATUS:FROM:COUNT   pull-cable:CHUNK
//   security:REASON[:COUNT]    erase-status:S   erase-busy:N   refuse-erase
//   self-check-status:S        self-check-busy:N   refuse-self-check
//   historic-status:S          no-high-speed   ignore-stop   blank-record
//   refuse-identification
bool parseLoaderFault(const std::string& text, LoaderSideConfig& config);

// What the loader did, for assertions.
struct LoaderSideState {
    static constexpr size_t kMaxKeptRequests = 100000;
    std::vector<std::vector<uint8_t>> requests;  // the first requests seen, in order
    bool unlocked = false;
    bool erased = false;
    int chunks = 0;         // chunks seen, a repeated request counted once
    int chunksWritten = 0;  // accepted and written
    int crcErrors = 0;
    int securityAttempts = 0;
    bool historicRecordOk = false;
    bool historicRecordSeen = false;
};

class LoaderSide : public ServiceHandler {
  public:
    explicit LoaderSide(LoaderSideConfig config = {}) : config_(config) {}
    bool handle(Ecu& ecu, const Request& request, Reply& reply) override;

    const LoaderSideState& state() const { return state_; }
    LoaderSideConfig& config() { return config_; }

  private:
    bool readLocalId(Ecu& ecu, const Request& request, Reply& reply);
    bool securityAccess(const Request& request, Reply& reply);
    bool routine(Ecu& ecu, const Request& request, Reply& reply);
    // The self check's verdict over the memory the ECU holds: every chunk the loader sent must
    // be there.
    bool memoryHoldsSentChunks(Ecu& ecu) const;
    bool transfer(Ecu& ecu, const Request& request, Reply& reply);
    bool writeChunk(Ecu& ecu, const Request& request, Reply& reply);
    bool historicRecord(const Request& request, Reply& reply);

    LoaderSideConfig config_;
    LoaderSideState state_;
    int erasePollsLeft_ = 0;
    int selfCheckPollsLeft_ = 0;
    bool selfCheckStarted_ = false;
    // Address and bytes of every well-formed chunk request since the erase, answered or not.
    // A real ECU checks its software zone against a checksum the image carries; the simulator's
    // images carry none, so it checks against what the loader meant to write.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sentChunks_;
    uint32_t lastChunkAddress_ = ~0u;
};

}  // namespace ecusim
