/*
 * Simulates the loader side of an ECU that is being flashed. A request handler answers
 * identification, security access, the programming session, the erase and self-check routines, and
 * the transfer of flash chunks and of the historic record. For anything else it returns false, so
 * a later handler answers. Fault options, parsed from "kind:arg:..." text, shape the answers:
 * refusals, busy polls, silent or status-overridden chunks, and a pulled cable. State builds up in
 * order: an accepted key unlocks the session and erase, erase enables chunk writes and clears the
 * sent-chunk record, and the self check compares that record with ECU memory.
 */
#include "ecusim/loader_side.h"

#include <algorithm>
#include <sstream>

#include "ecusim/app_services.h"

namespace ecusim {

namespace {

constexpr uint8_t kReadLocalId = 0x21, kProgrammedRecordId = 0xFE;
constexpr size_t kProgrammedRecordBytes = 24;
constexpr uint8_t kSecurityAccess = 0x27, kRequestSeed = 0x81, kSendKey = 0x82;
constexpr uint8_t kRoutine = 0x31, kRoutineErase = 0x81, kRoutineSelfCheck = 0x82;
constexpr uint8_t kDiagSession = 0x10, kProgrammingSession = 0x96;
constexpr uint8_t kTransferData = 0x34, kFlashData = 0x82, kHistoricZone = 0x83;
constexpr uint8_t kStopComm = 0x82;
// Status bytes used both in 0x74 transfer replies and in routine poll replies.
constexpr uint8_t kStatusBusy = 1, kStatusDone = 2, kStatusFlashError = 4, kStatusSoftZone = 8,
                  kStatusCrc = 0x0A;
constexpr uint8_t kNrcNotSupported = 0x11, kNrcConditions = 0x22;
// Passed as the reply's baudAfter when the programming session is granted.
constexpr uint32_t kProgrammingBaud = 57600;
// Chunk request: 34 82, three address bytes, count, data, CRC low and high.
constexpr size_t kChunkOverhead = 8;

// The historic-zone record the loader must write, CRC included.
const std::vector<uint8_t> kHistoricRecord{
    0x34, 0x83, 0x00, 0x00, 0x00, 0x30, 0xCC, 0x7B, 0x00, 0x00, 0x05, 0x00, 0x0E, 0x09,
    0x61, 0x00, 0x00, 0x00, 0x00, 0x30, 0x11, 0x04, 0xFE, 0x10, 0x00, 0x00, 0x01, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5C, 0x82, 0x06, 0xD3, 0xCE};

// CRC-16/X-25: reflected polynomial 0x8408, start 0xFFFF, result inverted. Callers compare it
// against the last two request bytes, low byte first.
uint16_t crc16X25(const uint8_t* data, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return static_cast<uint16_t>(~crc);
}

// A negative start disables the range. For example, from 3 and count 2 matches indices 3 and 4
// only.
bool inRange(int index, int from, int count) {
    return from >= 0 && index >= from && index < from + count;
}

// Empty text gives no parts. A trailing separator adds no empty last part, but separators in a row
// give empty parts, which later fail toInt.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

bool toInt(const std::string& text, int& out) {
    try {
        size_t used = 0;
        // Base 0 accepts decimal, a 0x prefix for hex and a leading 0 for octal. Trailing
        // characters after the number are rejected by the next check, and an empty or non-numeric
        // text throws and gives false.
        const long v = std::stol(text, &used, 0);
        if (used != text.size()) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

bool toByte(const std::string& text, uint8_t& out) {
    int v = 0;
    if (!toInt(text, v) || v < 0 || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

}  // namespace

// Each fault kind needs an exact argument count; anything else returns false. For example,
// "chunk-status:0x04:3:2" makes chunks 3 and 4 answer with status 4. Fields are written as they
// parse, so a failing later argument leaves earlier ones already set.
bool parseLoaderFault(const std::string& text, LoaderSideConfig& c) {
    const auto p = split(text, ':');
    if (p.empty()) return false;
    const std::string& kind = p[0];
    const size_t args = p.size() - 1;
    // The assignment's value, true, is what is returned.
    if (kind == "no-high-speed" && args == 0) return c.refuseHighSpeed = true;
    if (kind == "ignore-stop" && args == 0) return c.ignoreStop = true;
    if (kind == "blank-record" && args == 0) return c.blankRecord = true;
    if (kind == "refuse-identification" && args == 0) return c.refuseIdentification = true;
    if (kind == "refuse-erase" && args == 0) return c.refuseErase = true;
    if (kind == "refuse-self-check" && args == 0) return c.refuseSelfCheck = true;
    if (kind == "silent-chunks" && args == 2)
        return toInt(p[1], c.silentChunkFrom) && toInt(p[2], c.silentChunkCount);
    if (kind == "chunk-status" && args == 3)
        return toByte(p[1], c.chunkStatus) && toInt(p[2], c.statusChunkFrom) &&
               toInt(p[3], c.statusChunkCount);
    if (kind == "pull-cable" && args == 1) return toInt(p[1], c.pullCableAtChunk);
    // With one argument only the refusal code is set, and securityRefusals keeps its existing
    // value.
    if (kind == "security" && (args == 1 || args == 2))
        return toByte(p[1], c.securityRefusal) && (args == 1 || toInt(p[2], c.securityRefusals));
    if (kind == "erase-status" && args == 1) return toByte(p[1], c.eraseStatus);
    if (kind == "erase-busy" && args == 1) return toInt(p[1], c.eraseBusyPolls);
    if (kind == "self-check-status" && args == 1) return toByte(p[1], c.selfCheckStatus);
    if (kind == "self-check-busy" && args == 1) return toInt(p[1], c.selfCheckBusyPolls);
    if (kind == "historic-status" && args == 1) return toByte(p[1], c.historicStatus);
    return false;
}

// Returning false hands the request to the next handler, and true means the reply is set.
bool LoaderSide::handle(Ecu& ecu, const Request& request, Reply& reply) {
    // Kept for assertions; a long session with live polling must not grow without bound.
    if (state_.requests.size() < LoaderSideState::kMaxKeptRequests)
        state_.requests.push_back(request.data);
    // The request is recorded before this check, so requests made while asleep are kept as well.
    if (ecu.session() == Session::Asleep) return false;
    const auto& d = request.data;
    switch (d[0]) {
        case kReadLocalId:
            return readLocalId(ecu, request, reply);
        case kSecurityAccess:
            return securityAccess(request, reply);
        case kRoutine:
            return routine(ecu, request, reply);
        case kTransferData:
            return transfer(ecu, request, reply);
        case kDiagSession:
            if (d.size() < 2 || d[1] != kProgrammingSession) return false;
            // The programming session needs a key accepted earlier by securityAccess.
            if (!state_.unlocked || config_.refuseHighSpeed) {
                reply.data = negative(kDiagSession, kNrcConditions);
            } else {
                reply.data = {0x50};
                reply.baudAfter = kProgrammingBaud;
            }
            return true;
        case kStopComm:
            // Only with ignoreStop does this handler claim the request, and then it stays silent
            // instead of answering.
            if (!config_.ignoreStop) return false;  // the application services answer it
            reply.silent = true;
            return true;
        default:
            return false;
    }
}

bool LoaderSide::readLocalId(Ecu& ecu, const Request& request, Reply& reply) {
    if (request.data.size() < 2 || request.data[1] != kProgrammedRecordId) return false;
    if (config_.refuseIdentification) {
        reply.data = negative(kReadLocalId, kNrcNotSupported);
        return true;
    }
    reply.data = {0x61, kProgrammedRecordId};
    // The record is always 24 bytes. It stays all zero for an empty ECU or with blankRecord;
    // otherwise the ECU id starts at byte 0 and the software at byte 8.
    std::vector<uint8_t> record(kProgrammedRecordBytes, 0);
    if (!ecu.config().empty && !config_.blankRecord) {
        const auto& c = ecu.config();
        std::copy(c.ecuId.begin(), c.ecuId.end(), record.begin());
        std::copy(c.software.begin(), c.software.end(), record.begin() + 8);
    }
    reply.data.insert(reply.data.end(), record.begin(), record.end());
    return true;
}

bool LoaderSide::securityAccess(const Request& request, Reply& reply) {
    const auto& d = request.data;
    if (d.size() < 2) return false;
    // refuse is computed before a seed request counts its attempt. With securityRefusals 2, seeds
    // one and two are refused and seed three succeeds; a negative count refuses every attempt.
    const bool refuse =
        config_.securityRefusal != 0 &&
        (config_.securityRefusals < 0 || state_.securityAttempts < config_.securityRefusals);
    if (d[1] == kRequestSeed) {
        ++state_.securityAttempts;
        // With refusal code 0x35 the seed is still handed out, and the refusal falls on the key
        // instead.
        if (refuse && config_.securityRefusal != 0x35) {
            reply.data = negative(kSecurityAccess, config_.securityRefusal);
        } else {
            reply.data = {0x67, kRequestSeed, 0x12, 0x34, 0x56, 0x78};
        }
        return true;
    }
    if (d[1] == kSendKey) {
        // The key must be exactly kLoaderSecurityKey. Any other length or content is answered with
        // 0x35 even when no refusal is configured.
        const bool keyOk =
            d.size() == 2 + kLoaderSecurityKey.size() &&
            std::equal(kLoaderSecurityKey.begin(), kLoaderSecurityKey.end(), d.begin() + 2);
        if (refuse || !keyOk) {
            reply.data = negative(kSecurityAccess, refuse ? config_.securityRefusal : 0x35);
        } else {
            state_.unlocked = true;
            reply.data = {0x67, kSendKey};
        }
        return true;
    }
    return false;
}

// Addresses wrap modulo the memory size. Every byte of every chunk recorded since the last erase
// must match.
bool LoaderSide::memoryHoldsSentChunks(Ecu& ecu) const {
    const auto& memory = ecu.memory();
    for (const auto& [address, bytes] : sentChunks_)
        for (size_t i = 0; i < bytes.size(); ++i)
            if (memory[(address + i) % memory.size()] != bytes[i]) return false;
    return true;
}

bool LoaderSide::routine(Ecu& ecu, const Request& request, Reply& reply) {
    const auto& d = request.data;
    if (d.size() < 3) return false;
    // Only this exact five-byte request starts an erase. Shorter erase requests fall through to
    // the status poll below.
    const bool eraseStart =
        d.size() == 5 && d[1] == kRoutineErase && d[2] == 0x82 && d[3] == 0xF0 && d[4] == 0x5A;
    if (eraseStart) {
        if (!state_.unlocked || config_.refuseErase) {
            reply.data = negative(kRoutine, kNrcConditions);
            return true;
        }
        erasePollsLeft_ = config_.eraseBusyPolls;
        state_.erased = true;
        sentChunks_.clear();
        reply.data = {0x71, kRoutineErase};
        return true;
    }
    if (d[1] == kRoutineErase && d[2] == 0x01) {
        uint8_t status = 0;  // not started
        // After a started erase, the first eraseBusyPolls polls answer busy and later ones answer
        // eraseStatus. For example, with 2 the replies are busy, busy, then eraseStatus. Before
        // any erase the status is 0.
        if (state_.erased) status = erasePollsLeft_-- > 0 ? kStatusBusy : config_.eraseStatus;
        reply.data = {0x71, kRoutineErase, status};
        return true;
    }
    // Starting the self check needs neither unlock nor erase.
    if (d[1] == kRoutineSelfCheck && d[2] == 0x00) {
        if (config_.refuseSelfCheck) {
            reply.data = negative(kRoutine, kNrcConditions);
            return true;
        }
        selfCheckStarted_ = true;
        selfCheckPollsLeft_ = config_.selfCheckBusyPolls;
        reply.data = {0x71, kRoutineSelfCheck, 0x01};
        return true;
    }
    if (d[1] == kRoutineSelfCheck && d[2] == 0x01) {
        uint8_t status = 0;
        if (selfCheckStarted_) {
            status = config_.selfCheckStatus;
            // A configured Done turns into a soft-zone status when memory differs from the sent
            // chunks. The busy override below is applied after this, so it still wins while polls
            // remain.
            if (status == kStatusDone && !memoryHoldsSentChunks(ecu)) status = kStatusSoftZone;
            if (selfCheckPollsLeft_-- > 0) status = kStatusBusy;
            // A flash that passed its self check leaves a programmed ECU: it identifies with
            // the software it was set up with, as a real one does after a good flash.
            if (status == kStatusDone && !sentChunks_.empty()) ecu.config().empty = false;
        }
        reply.data = {0x71, kRoutineSelfCheck, status};
        return true;
    }
    return false;
}

bool LoaderSide::transfer(Ecu& ecu, const Request& request, Reply& reply) {
    if (request.data.size() < 2) return false;
    if (request.data[1] == kFlashData) return writeChunk(ecu, request, reply);
    if (request.data[1] == kHistoricZone) return historicRecord(request, reply);
    return false;
}

bool LoaderSide::writeChunk(Ecu& ecu, const Request& request, Reply& reply) {
    const auto& d = request.data;
    // Byte 5 is the data count. The request must be exactly that plus the eight overhead bytes and
    // carry at least one data byte; otherwise the address is taken as 0.
    const size_t count = d.size() >= 6 ? d[5] : 0;
    const bool wellFormed = d.size() == count + kChunkOverhead && count > 0;
    const uint32_t address = wellFormed ? uint32_t(d[2]) << 16 | uint32_t(d[3]) << 8 | d[4] : 0;
    // A repeat of the chunk just seen is the same chunk: a chunk fault holds for every attempt.
    const bool repeat = wellFormed && state_.chunks > 0 && address == lastChunkAddress_;
    // A repeat reuses the previous index; any other chunk takes a new one. For example, addresses
    // 0x010000, 0x010040, 0x010040 get indices 0, 1, 1.
    const int index = repeat ? state_.chunks - 1 : state_.chunks++;
    // After a malformed chunk ~0u is stored, so the next chunk cannot count as a repeat.
    lastChunkAddress_ = wellFormed ? address : ~0u;
    if (index == config_.pullCableAtChunk) {
        // From now on the ECU hears nothing: no echo, no answer.
        ecu.config().faults.disconnectAfter = ecu.requestCount();
        reply.silent = true;
        return true;
    }
    // Chunks are recorded before the fault, erase and CRC checks. A chunk that is silenced,
    // refused or fails its CRC still enters the self check's comparison.
    if (wellFormed && !repeat)
        sentChunks_.emplace_back(address, std::vector<uint8_t>(d.begin() + 6, d.end() - 2));
    if (inRange(index, config_.silentChunkFrom, config_.silentChunkCount)) {
        reply.silent = true;
        return true;
    }
    if (inRange(index, config_.statusChunkFrom, config_.statusChunkCount)) {
        reply.data = {0x74, config_.chunkStatus};
        return true;
    }
    if (!state_.erased) {
        reply.data = negative(kTransferData, kNrcConditions);
        return true;
    }
    if (!wellFormed) {
        ++state_.crcErrors;
        reply.data = {0x74, kStatusCrc};
        return true;
    }
    // The CRC covers everything before the last two bytes, including the 34 82 header and the
    // address.
    const uint16_t crc = crc16X25(d.data(), d.size() - 2);
    if (d[d.size() - 2] != static_cast<uint8_t>(crc) ||
        d[d.size() - 1] != static_cast<uint8_t>(crc >> 8)) {
        ++state_.crcErrors;
        reply.data = {0x74, kStatusCrc};
        return true;
    }
    // Data starts at byte 6, after the service, subfunction, three address bytes and count.
    ecu.write(address, d.data() + 6, count);
    ++state_.chunksWritten;
    reply.data = {0x74, kStatusDone};
    return true;
}

bool LoaderSide::historicRecord(const Request& request, Reply& reply) {
    // The record is marked as seen even when its length or CRC is wrong.
    state_.historicRecordSeen = true;
    const auto& d = request.data;
    if (d.size() != kHistoricRecord.size()) {
        reply.data = {0x74, kStatusCrc};
        return true;
    }
    const uint16_t crc = crc16X25(d.data(), d.size() - 2);
    if (d[d.size() - 2] != static_cast<uint8_t>(crc) ||
        d[d.size() - 1] != static_cast<uint8_t>(crc >> 8)) {
        reply.data = {0x74, kStatusCrc};
        return true;
    }
    // Only a byte-for-byte match with kHistoricRecord earns historicStatus; a record with a valid
    // CRC but different content gets the flash error status.
    state_.historicRecordOk = d == kHistoricRecord;
    reply.data = {0x74, state_.historicRecordOk ? config_.historicStatus : kStatusFlashError};
    return true;
}

}  // namespace ecusim
